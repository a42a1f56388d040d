#include "cases/case_file.h"

#include <cstring>

#include "files/error_stop.h"
#include "files/file_names.h"
#include "guard/finished_cases.h"
#include "rows/decimal.h"

TextFile CaseFile;

namespace {

// The name of the case file being written.
char Name[kCaseNameSize] = "vok";

// The kind of filesystem the case file being written is on.
FileSystemKind CaseFileSystem = FileSystemKind::kOther;

}  // namespace

void OpenCaseFile(std::uint8_t caseNumber) {
  std::size_t length = 3;
  length += FormatDecimal(caseNumber, Name + length);
  std::memcpy(Name + length, ".in", 4);  // with its terminating NUL
  // A failed step on the file names it in its words.
  NameCaseFile(Name);
  // Opened as it is: emptied only once it is known to be no file that
  // this run has finished (`ln -s vok9.in vok10.in` must not cost vok9.in
  // its bytes).
  CheckStep(OpenOutputFile(CaseFile, Name), kCreateCaseFile);
  CaseFileSystem = StartCaseFile(CaseFile, Name);
}

void ReserveCaseFile(std::uint64_t length) {
  // A refusal (no room, or a file that takes none: a FIFO) loses nothing:
  // the write that then fails says so, at its own step.
  static_cast<void>(ReserveTextFile(CaseFile, CaseFileSystem, length));
}

void CloseCaseFile() {
  HoldFinishedCase(CaseFile);
  CheckStep(CloseOutputFile(CaseFile), kCloseCaseFile);
  // The first look at the closed file still finds it unfinished if it
  // was changed, or lost its name, while it was written.
  KeepFinishedCase(CaseFile);
  WritingCaseFile(nullptr);
}

void ReleaseCaseFiles() {
  // The last case's file may be an earlier one's under another name too.
  LookLastAtFinishedCases(Name);
  ReleaseFinishedCases();
}
