#include "cases/case_file.h"

#include <cstring>

#include "cases/decimal.h"
#include "files/error_stop.h"

TextFile CaseFile;

namespace {

constexpr std::size_t kNameSize = 256;

// The name of the case file being written.
char Name[kNameSize] = "vok";

// Every regular case file this run has finished, held open until the run
// is done, so that no other file can take its identity meanwhile: an
// identity that matches one of these is that very file.
struct FinishedCase {
  FilePin pin;
  FileIdentity identity;
  char name[kNameSize];
};
// A run writes at most eight cases (vok4.in to vok11.in).
constexpr int kMaxCases = 16;
FinishedCase Finished[kMaxCases];
int FinishedCount = 0;

// Stops the run: the case file just opened is EARLIER, which this run has
// finished, under another name.
[[noreturn]] void RefuseEarlierCase(const FinishedCase& earlier) {
  static char text[2 * kNameSize + 128];
  char* p = text;
  const auto put = [&p](const char* part) {
    const std::size_t length = std::strlen(part);
    std::memcpy(p, part, length);
    p += length;
  };
  put("creating ");
  put(Name);
  put(": it is ");
  put(earlier.name);
  put(", which this run has written, under another name (a link): the run "
      "would write over it");
  *p = '\0';
  ExplainStop(text);
  ErrorStop(FileExistsCode(), kCreateCaseFile);
}

}  // namespace

void OpenCaseFile(std::uint8_t caseNumber) {
  std::size_t length = 3;
  length += FormatDecimal(caseNumber, Name + length);
  std::memcpy(Name + length, ".in", 4);  // with its terminating NUL
  // A failed step on the file names it in its words.
  CaseFileName = Name;
  // Opened as it is, and emptied only once it is known to be no file that
  // this run has finished: `ln -s vok9.in vok10.in` must not cost vok9.in
  // its bytes.
  CheckStep(OpenOutputFile(CaseFile, Name), kCreateCaseFile);
  FileIdentity opened{};
  CheckStep(IdentifyFile(CaseFile, opened), kCreateCaseFile);
  // A FIFO or device under two names is written twice, as `>` would.
  if (opened.regular) {
    for (int k = 0; k < FinishedCount; ++k) {
      if (SameFile(opened, Finished[k].identity)) RefuseEarlierCase(Finished[k]);
    }
  }
  CheckStep(EmptyOutputFile(CaseFile), kCreateCaseFile);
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
    finished.identity = identity;
    std::memcpy(finished.name, Name, kNameSize);
  }
  CheckStep(CloseOutputFile(CaseFile), kCloseCaseFile);
  if (held) ++FinishedCount;
  if (identity.links == 0) ErrorStop(FileGoneCode(), kCloseCaseFile);
}

void ReleaseCaseFiles() {
  for (; FinishedCount > 0; --FinishedCount) {
    CheckStep(ReleasePin(Finished[FinishedCount - 1].pin), kCloseCaseFile);
  }
}
