// The case files of this run: the one being written, watched from its
// creation, and each one finished, held open until the run is done, so
// that no other file can take its identity meanwhile. The checks that no
// later name of the run is one of them, and that none has changed since
// this run wrote it. Each routine stops the run on failure (error_stop.h),
// at the location it is given.
//
//   RefuseFinishedCase(opened, name)
//       stops the run (17 at 0001:0001) before anything is lost when the
//       regular file OPENED, just opened as NAME, is a finished one under
//       another name (a hard or symbolic link to it).
//   WatchCaseFile(file, name, opened, stale)
//       FILE, just opened as NAME (OPENED), is the case file being written
//       from now on; STALE says its size may be a cache's (FileMayBeStale),
//       and then its bytes are hashed as they are handed over, to be read
//       back past every cache once it is closed.
//   CheckFinishedCases(doing, name, location, emptied)
//       stops the run (17) when a finished file is no longer as it was
//       closed. EMPTIED says that NAME has just been emptied: a finished
//       file found emptied then is a FUSE or overlay view of it, which has
//       an identity of its own; otherwise another program changed it.
//       DOING and LOCATION say when.
//   HoldFinishedCase(file, name, identity)
//       before FILE (NAME, IDENTITY) is closed: a hold of its own on it.
//   KeepFinishedCase(file)
//       once that file is closed: what it was closed as, and a first look
//       at it, which stops the run (17 at 0001:0002) when another program
//       cut, emptied, lengthened or rewrote it while it was written.
//   ReleaseFinishedCases()
//       the last look at every finished file, then lets go of them.
//
// What a look sees: the file's size, asked of the filesystem afresh; where
// the kernel may keep a size of its own (FUSE), every byte too, read back
// past every cache and hashed. A file whose bytes cannot be read that way
// (a reopen refused: no O_DIRECT, no read right, no /proc; no read handle
// kept from its creation) is judged by its size alone.
#ifndef VOKGEN_GUARD_FINISHED_CASES_H_
#define VOKGEN_GUARD_FINISHED_CASES_H_

#include <cstdint>

#include "files/text_file.h"

void RefuseFinishedCase(const FileIdentity& opened, const char* name);
void WatchCaseFile(TextFile& file, const char* name, const FileIdentity& opened,
                   bool stale);
void CheckFinishedCases(const char* doing, const char* name, std::uint32_t location,
                        bool emptied);
void HoldFinishedCase(const TextFile& file, const char* name,
                      const FileIdentity& identity);
void KeepFinishedCase(const TextFile& file);
void ReleaseFinishedCases();

#endif  // VOKGEN_GUARD_FINISHED_CASES_H_
