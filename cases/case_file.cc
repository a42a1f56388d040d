#include "cases/case_file.h"

#include <cstring>

#include "files/error_stop.h"
#include "rows/decimal.h"

TextFile CaseFile;

namespace {

constexpr std::size_t kNameSize = 256;

// The name of the case file being written.
char Name[kNameSize] = "vok";

// Whether the kernel may keep the size of the case file being written of
// its own (a FUSE file).
bool NameIsStale = false;

// Every regular case file this run has finished, held open until the run
// is done, so that no other file can take its identity meanwhile: an
// identity that matches one of these is that very file.
struct FinishedCase {
  FilePin pin;
  FileIdentity identity;
  std::uint64_t size;  // as it was closed
  // Where the kernel may keep the size of its own (FUSE), the first bytes
  // as they were handed over, to be read back past every cache.
  bool stale;
  char head[kTextHeadSize];
  std::size_t headSize;
  char name[kNameSize];
};
// A run writes at most eight cases (vok4.in to vok11.in).
constexpr int kMaxCases = 16;
FinishedCase Finished[kMaxCases];
int FinishedCount = 0;

// Stops the run: the case file just opened is EARLIER, which this run has
// finished, under another name.
[[noreturn]] void RefuseEarlierCase(const FinishedCase& earlier) {
  const char* const why =
      ", which this run has written, under another name (a link): the run would write "
      "over it";
  ExplainStop({"creating ", Name, ": it is ", earlier.name, why});
  ErrorStop(FileExistsCode(), kCreateCaseFile);
}

// What a look at a finished case file finds.
enum class Finding { kAsClosed, kEmptied, kChanged };

// Whether a finished case file is as it was closed: as long, and where the
// kernel may keep a size of its own (a FUSE view with a writeback cache
// keeps it even against a forced-sync stat), beginning with the bytes it
// began with, read past every cache. Emptied when nothing of it is left.
Finding LookAtFinished(const FinishedCase& finished, std::uint32_t location) {
  FileIdentity now{};
  CheckStep(IdentifyPin(finished.pin, now), location);
  if (now.size == 0) return Finding::kEmptied;
  if (now.size != finished.size) return Finding::kChanged;
  if (!finished.stale) return Finding::kAsClosed;
  char head[kTextHeadSize];
  std::size_t got = 0;
  CheckStep(ReadPinStart(finished.pin, head, sizeof head, got), location);
  if (got == finished.headSize && std::memcmp(head, finished.head, got) == 0) {
    return Finding::kAsClosed;
  }
  // Read past a kernel that still thinks the file long, an emptied file
  // gives nothing, or zeros where it keeps the size.
  bool zeros = true;
  for (std::size_t i = 0; i < got; ++i) zeros = zeros && head[i] == '\0';
  return zeros ? Finding::kEmptied : Finding::kChanged;
}

// Stops the run if a finished case file is no longer as it was closed. A
// FUSE or overlay view of a file has an identity of its own, so no
// identity test can tell that a later name leads to an earlier file;
// emptying the later one shows it, as every finished file holds at least
// its count line, and so does writing it, as no two cases begin alike. The
// size is asked of the file system afresh, never from a cache that a view
// may keep. DOING and the location say when.
void CheckFinishedCases(const char* doing, std::uint32_t location) {
  for (int k = 0; k < FinishedCount; ++k) {
    const Finding finding = LookAtFinished(Finished[k], location);
    if (finding == Finding::kAsClosed) continue;
    const char* const viewed =
        ", which this run has written, under another name (a view of it): emptying ";
    const char* const changed =
        ", which this run has written, has changed since: another name of it was "
        "written, or another program wrote it";
    if (location == kCreateCaseFile && finding == Finding::kEmptied) {
      ExplainStop({doing, Name, ": it is ", Finished[k].name, viewed, Name, " emptied ",
                   Finished[k].name});
    } else {
      ExplainStop({doing, Name, ": ", Finished[k].name, changed});
    }
    ErrorStop(FileExistsCode(), location);
  }
}

}  // namespace

void OpenCaseFile(std::uint8_t caseNumber) {
  std::size_t length = 3;
  length += FormatDecimal(caseNumber, Name + length);
  std::memcpy(Name + length, ".in", 4);  // with its terminating NUL
  // A failed step on the file names it in its words.
  NameCaseFile(Name);
  // Opened as it is, and emptied only once it is known to be no file that
  // this run has finished: `ln -s vok9.in vok10.in` must not cost vok9.in
  // its bytes.
  CheckStep(OpenOutputFile(CaseFile, Name), kCreateCaseFile);
  FileIdentity opened{};
  CheckStep(IdentifyFile(CaseFile, opened), kCreateCaseFile);
  CheckStep(FileMayBeStale(CaseFile, NameIsStale), kCreateCaseFile);
  // A FIFO or device under two names is written twice, as `>` would.
  if (opened.regular) {
    for (int k = 0; k < FinishedCount; ++k) {
      if (SameFile(opened, Finished[k].identity)) RefuseEarlierCase(Finished[k]);
    }
  }
  // A regular file found empty is left as it is: on ext4 truncating it
  // would still arm a flush of the whole file at its close. A size the
  // kernel may keep of its own (FUSE) proves nothing: the truncation goes
  // to the filesystem, and shows an earlier file under another name.
  if (!opened.regular || opened.size != 0 || NameIsStale) {
    CheckStep(EmptyOutputFile(CaseFile), kCreateCaseFile);
  }
  CheckFinishedCases("creating ", kCreateCaseFile);
  // From here a stop leaves this file behind unfinished, and says so; a
  // FIFO or device is no file a reader finds left behind.
  if (opened.regular) WritingCaseFile(&CaseFile);
}

void CloseCaseFile() {
  // A case file can lose its last name while it is written: vok9.in a
  // link to tmp.tmp, which the scratch file's creation removes. Its bytes
  // then went to a file nobody can read: that is no case file written.
  FileIdentity identity{};
  CheckStep(IdentifyFile(CaseFile, identity), kCloseCaseFile);
  // A FIFO is not held: its reader must see its end when its case does.
  const bool held = identity.regular && FinishedCount < kMaxCases;
  if (held) {
    FinishedCase& finished = Finished[FinishedCount];
    CheckStep(PinFile(CaseFile, Name, finished.pin), kCloseCaseFile);
    finished.stale = NameIsStale;
    finished.identity = identity;
    std::memcpy(finished.name, Name, kNameSize);
  }
  CheckStep(CloseOutputFile(CaseFile), kCloseCaseFile);
  WritingCaseFile(nullptr);
  // Every byte went through the buffer, from an empty file on.
  if (held) {
    FinishedCase& finished = Finished[FinishedCount];
    finished.size = CaseFile.handedOver;
    finished.headSize = finished.size < kTextHeadSize
                            ? static_cast<std::size_t>(finished.size)
                            : kTextHeadSize;
    std::memcpy(finished.head, CaseFile.head, finished.headSize);
    ++FinishedCount;
  }
  if (identity.links == 0) ErrorStop(FileGoneCode(), kCloseCaseFile);
}

void ReleaseCaseFiles() {
  // The last case's file may be an earlier one's under another name too.
  CheckFinishedCases("closing ", kCloseCaseFile);
  for (; FinishedCount > 0; --FinishedCount) {
    CheckStep(ReleasePin(Finished[FinishedCount - 1].pin), kCloseCaseFile);
  }
}
