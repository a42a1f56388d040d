#include "guard/staged_file.h"

#include "files/error_stop.h"
#include "files/file_names.h"
#include "guard/watched_bytes.h"

namespace {

// A hold on the file this call created, from its creation until the file
// read back has been checked against it: while it lasts, no other file can
// be given the staged file's identity.
FilePin StagedPin;
// Hashes of the bytes staged, as they were handed over, and of the bytes
// read back, both under this run's seed.
ByteHash StagedHash;
ByteHash ReadBackHash;

}  // namespace

void StartStagedCheck(TextFile& scratch) {
  const int pinned = PinFile(scratch, kScratchName, StagedPin);
  CheckStep(pinned, pinned == kFileChangedCode ? kCheckScratch : kCreateScratch);
  HashTextFile(scratch, StagedHash);
}

void CheckReopenedStagedFile(TextFile& scratch, std::uint64_t staged) {
  FileIdentity reopened{};
  CheckStep(IdentifyFile(scratch, reopened), kOpenScratchForReading);
  FileIdentity stagedFile{};
  CheckStep(IdentifyPin(StagedPin, stagedFile), kCheckScratch);
  // Whatever else shares the directory may have put a file, a FIFO or a
  // link of its own under the name, or cut this one short.
  // The staged file is a regular one, held since its creation: no other
  // file, a FIFO least of all, can be it.
  if (!SameFile(reopened, stagedFile) || reopened.size != staged) {
    ErrorStop(kFileChangedCode, kCheckScratch);
  }
  // The descriptor just checked holds the file from here on.
  CheckStep(ReleasePin(StagedPin), kCheckScratch);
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
  if (!SameByteHash(StagedHash, ReadBackHash)) ErrorStop(kFileChangedCode, kCheckScratch);
}
