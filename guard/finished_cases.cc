#include "guard/finished_cases.h"

#include <cstring>

#include "files/error_stop.h"

namespace {

constexpr std::size_t kNameSize = 256;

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
// Whether the file being closed is held (HoldFinishedCase).
bool Holding = false;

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

}  // namespace

void RefuseFinishedCase(const FileIdentity& opened, const char* name) {
  // A FIFO or device under two names is written twice, as `>` would.
  if (!opened.regular) return;
  const char* const why =
      ", which this run has written, under another name (a link): the run would write "
      "over it";
  for (int k = 0; k < FinishedCount; ++k) {
    if (!SameFile(opened, Finished[k].identity)) continue;
    ExplainStop({"creating ", name, ": it is ", Finished[k].name, why});
    ErrorStop(FileExistsCode(), kCreateCaseFile);
  }
}

// Emptying a later name that is a view of a finished file shows, as every
// finished file holds at least its count line; so does writing it, as no
// two cases begin alike. The size is asked of the file system afresh,
// never from a cache that a view may keep.
void CheckFinishedCases(const char* doing, const char* name, std::uint32_t location) {
  const char* const viewed =
      ", which this run has written, under another name (a view of it): emptying ";
  const char* const changed =
      ", which this run has written, has changed since: another name of it was written, "
      "or another program wrote it";
  for (int k = 0; k < FinishedCount; ++k) {
    const Finding finding = LookAtFinished(Finished[k], location);
    if (finding == Finding::kAsClosed) continue;
    if (location == kCreateCaseFile && finding == Finding::kEmptied) {
      ExplainStop({doing, name, ": it is ", Finished[k].name, viewed, name, " emptied ",
                   Finished[k].name});
    } else {
      ExplainStop({doing, name, ": ", Finished[k].name, changed});
    }
    ErrorStop(FileExistsCode(), location);
  }
}

void HoldFinishedCase(const TextFile& file, const char* name,
                      const FileIdentity& identity, bool stale) {
  // A FIFO is not held: its reader must see its end when its case does.
  Holding = identity.regular && FinishedCount < kMaxCases;
  if (!Holding) return;
  FinishedCase& finished = Finished[FinishedCount];
  CheckStep(PinFile(file, name, finished.pin), kCloseCaseFile);
  finished.stale = stale;
  finished.identity = identity;
  std::strncpy(finished.name, name, kNameSize - 1);
  finished.name[kNameSize - 1] = '\0';
}

void KeepFinishedCase(const TextFile& file) {
  if (!Holding) return;
  Holding = false;
  // Every byte went through the buffer, from an empty file on.
  FinishedCase& finished = Finished[FinishedCount];
  finished.size = file.handedOver;
  finished.headSize = finished.size < kTextHeadSize
                          ? static_cast<std::size_t>(finished.size)
                          : kTextHeadSize;
  std::memcpy(finished.head, file.head, finished.headSize);
  ++FinishedCount;
}

void ReleaseFinishedCases() {
  for (; FinishedCount > 0; --FinishedCount) {
    CheckStep(ReleasePin(Finished[FinishedCount - 1].pin), kCloseCaseFile);
  }
}
