#include "guard/staged_file.h"

#include "files/error_stop.h"
#include "files/file_names.h"
#include "guard/watched_bytes.h"
#include "guard/watched_file.h"

namespace {

// The file this call created, watched from its creation until the file
// read back has been checked against it: its hold, while it lasts, keeps
// any other file from being given the staged file's identity; the hash of
// the bytes staged, as they were handed over, under this run's seed.
WatchedFile Staged;
// The hash of the bytes read back, under the same seed.
ByteHash ReadBackHash;

}  // namespace

void StartStagedCheck(TextFile& scratch) {
  Staged.name = kScratchName;
  const int pinned = PinWatchedFile(Staged, scratch);
  CheckStep(pinned, pinned == kFileChangedCode ? kCheckScratch : kCreateScratch);
  HashWatchedFile(Staged, scratch);
}

void CheckReopenedStagedFile(TextFile& scratch, std::uint64_t staged) {
  FileIdentity reopened{};
  CheckStep(IdentifyFile(scratch, reopened), kOpenScratchForReading);
  // Whatever else shares the directory may have put a file, a FIFO or a
  // link of its own under the name, or cut this one short: the file its
  // name gave must be the one held, as long as what was staged.
  Staged.size = staged;
  if (LookAtWatched(Staged, &reopened, kCheckScratch, "checking ", Reading::kWhole) !=
      Finding::kAsWritten) {
    ErrorStop(kFileChangedCode, kCheckScratch);
  }
  // The descriptor just checked holds the file from here on.
  CheckStep(ReleasePin(Staged.pin), kCheckScratch);
  // The right file may still hold the wrong bytes: one that a neighbour
  // truncated and wrote into while it was being staged grows back to the
  // staged length around a hole. So the bytes read back are hashed too.
  HashTextFile(scratch, ReadBackHash);
}

void CheckReadBack(TextFile& scratch, std::size_t lineEnd) {
  char end[kHeldBackMost];
  for (std::size_t have = 0; have < lineEnd;) {
    std::size_t got = 0;
    CheckStep(ReadText(scratch, end + have, lineEnd - have, got), kReadScratch);
    if (got == 0) ErrorStop(kFileChangedCode, kCheckScratch);
    have += got;
  }
  if (!SameByteHash(Staged.written, ReadBackHash)) {
    ErrorStop(kFileChangedCode, kCheckScratch);
  }
}
