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

int CloseCaseFile() {
  // A case file can lose its last name while it is written: vok9.in a
  // link to tmp.tmp, which the scratch file's creation removes. Its bytes
  // then went to a file nobody can read: that is no case file written.
  FileIdentity identity{};
  const int identified = IdentifyFile(CaseFile, identity);
  if (identified != 0) return identified;
  const int code = CloseOutputFile(CaseFile);
  if (code != 0) return code;
  return identity.links == 0 ? FileGoneCode() : 0;
}
