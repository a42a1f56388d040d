#include "cases/case_file.h"

#include <cstring>

#include "cases/decimal.h"
#include "files/error_stop.h"

TextFile CaseFile;

void OpenCaseFile(std::uint8_t caseNumber) {
  // Static: a failed step on the file names it in its words.
  static char name[256] = "vok";
  std::size_t length = 3;
  length += FormatDecimal(caseNumber, name + length);
  std::memcpy(name + length, ".in", 4);  // with its terminating NUL
  CaseFileName = name;
  CheckStep(CreateTextFile(CaseFile, name), kCreateCaseFile);
}

void CloseCaseFile() {
  // A case file can lose its last name while it is written: vok9.in a
  // link to tmp.tmp, which the scratch file's creation removes. Its bytes
  // then went to a file nobody can read: that is no case file written.
  FileIdentity identity{};
  CheckStep(IdentifyFile(CaseFile, identity), kCloseCaseFile);
  CheckStep(CloseOutputFile(CaseFile), kCloseCaseFile);
  if (identity.links == 0) ErrorStop(FileGoneCode(), kCloseCaseFile);
}
