// The case files this run has finished, each held open until the run is
// done, so that no other file can take its identity meanwhile, and the
// checks that no later name of the run is one of them. Each routine stops
// the run on failure (error_stop.h), at the location it is given.
//
//   RefuseFinishedCase(opened, name)
//       stops the run (17 at 0001:0001) before anything is lost when the
//       regular file OPENED, just opened as NAME, is a finished one under
//       another name (a hard or symbolic link to it).
//   CheckFinishedCases(doing, name, location)
//       stops the run (17) when a finished file is no longer as it was
//       closed: a FUSE or overlay view of it, which has an identity of its
//       own, is found by its effect once NAME is emptied or written. DOING
//       and LOCATION say when.
//   HoldFinishedCase(file, name, identity, stale)
//       before FILE (NAME, IDENTITY) is closed: a hold of its own on it;
//       STALE says its size may be a cache's (FileMayBeStale).
//   KeepFinishedCase(file)
//       once that file is closed: what it was closed as.
//   ReleaseFinishedCases()
//       the last look at every finished file, then lets go of them.
#ifndef VOKGEN_GUARD_FINISHED_CASES_H_
#define VOKGEN_GUARD_FINISHED_CASES_H_

#include <cstdint>

#include "files/text_file.h"

void RefuseFinishedCase(const FileIdentity& opened, const char* name);
void CheckFinishedCases(const char* doing, const char* name, std::uint32_t location);
void HoldFinishedCase(const TextFile& file, const char* name,
                      const FileIdentity& identity, bool stale);
void KeepFinishedCase(const TextFile& file);
void ReleaseFinishedCases();

#endif  // VOKGEN_GUARD_FINISHED_CASES_H_
