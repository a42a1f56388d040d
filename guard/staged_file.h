// The check that the scratch file read back is the one this call staged,
// whole and with the same bytes. Each routine stops the run on failure
// (error_stop.h): a file that is not the one staged gives kFileChangedCode
// at 0002:000D.
//
//   StartStagedCheck(scratch)
//       once SCRATCH is created: a hold on the file itself, so that no
//       other file can be given its identity while it lasts, and a hash of
//       every byte handed over from now on, under this run's seed.
//   CheckReopenedStagedFile(scratch, staged)
//       once SCRATCH is reopened for reading: it must be the very file
//       staged, regular and STAGED bytes long; from then on every byte read
//       is hashed too, and the hold goes.
//   CheckReadBack(scratch, lineEnd)
//       reads the last LINEEND bytes staged (at most kHeldBackMost, which
//       the arc list asserts of its format), held back until now, then
//       compares the two hashes whole.
#ifndef VOKGEN_GUARD_STAGED_FILE_H_
#define VOKGEN_GUARD_STAGED_FILE_H_

#include <cstddef>
#include <cstdint>

#include "files/text_file.h"

// The most bytes CheckReadBack is asked to read.
constexpr std::size_t kHeldBackMost = 2;

void StartStagedCheck(TextFile& scratch);
void CheckReopenedStagedFile(TextFile& scratch, std::uint64_t staged);
void CheckReadBack(TextFile& scratch, std::size_t lineEnd);

#endif  // VOKGEN_GUARD_STAGED_FILE_H_
