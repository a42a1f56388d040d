// The case files of this run: the one being written, watched from its
// creation, and each one finished, held open until the run is done, so
// that no other file can take its identity meanwhile. The checks that no
// later name of the run is one of them, that each still stands under its
// name, and that none has changed since this run wrote it. Each routine
// stops the run on failure (error_stop.h), at the location it is given.
//
//   StartCaseFile(file, name)
//       FILE has just been opened as NAME, as it was (nothing emptied
//       yet). Stops the run (17 at 0001:0001) before anything is lost
//       when it is a finished file under another name (a hard or symbolic
//       link to it); empties it, unless it is a regular file found empty
//       on a filesystem whose sizes are the file's own (on ext4 emptying
//       an empty file still arms a flush of the whole file at its close);
//       stops the run (17) when the earlier files are no longer as they
//       were closed, before and after the emptying (an earlier file found
//       emptied only after it is a FUSE or overlay view of this name,
//       which has an identity of its own); and watches FILE from now on:
//       where its size may be a cache's (FileMayBeStale), its bytes are
//       hashed as they are handed over, to be read back once it is
//       closed. Returns the kind of filesystem FILE is on.
//   LookLastAtFinishedCases(name)
//       the last look at every finished file, once NAME, the last case's
//       file, is closed: 17 at 0001:0002 when one is no longer as it was
//       closed. The only look that reads a file back whole.
//   HoldFinishedCase(file)
//       before FILE, the one being written, is closed: which file it is,
//       and a hold of its own on it.
//   KeepFinishedCase(file)
//       once that file is closed: what it was closed as, and a first look
//       at it, which stops the run (17 at 0001:0002) when it lost its name
//       while it was written, or another program cut, emptied, lengthened
//       or rewrote it.
//   ReleaseFinishedCases()
//       lets go of every finished file (the last look is the caller's).
//
// What a look sees, in order: whether the file's name still leads to the
// very file written, asked by name afresh and through any link, as a
// reader opens it (another file moved or linked over it, a link to
// another, a directory or nothing there are each a file replaced);
// whether the file still has a name; its size, asked of the filesystem
// afresh; where the kernel may keep a size of its own (FUSE), its bytes
// too, read back past every cache and hashed: its first block at every
// look (which shows an earlier file emptied through a view), the whole at
// the last. A file whose bytes cannot be read that way (a reopen refused:
// no O_DIRECT, no read right, no /proc; no read handle kept from its
// creation) is judged by its size alone. A change after the last look is
// not seen.
#ifndef VOKGEN_GUARD_FINISHED_CASES_H_
#define VOKGEN_GUARD_FINISHED_CASES_H_

#include <cstdint>

#include "files/text_file.h"

FileSystemKind StartCaseFile(TextFile& file, const char* name);
void LookLastAtFinishedCases(const char* name);
void HoldFinishedCase(const TextFile& file);
void KeepFinishedCase(const TextFile& file);
void ReleaseFinishedCases();

#endif  // VOKGEN_GUARD_FINISHED_CASES_H_
