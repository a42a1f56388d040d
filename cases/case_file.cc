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
  const int code = CloseOutputFile(CaseFile);
  // Closed or not, the descriptor is done with: none stays behind to be
  // taken for a later file's.
  CaseFile.handle = -1;
  return code;
}
