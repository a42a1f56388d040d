#include "cases/case_file.h"

#include <cstring>

#include "cases/decimal.h"
#include "files/error_stop.h"

TextFile CaseFile;

void OpenCaseFile(std::uint8_t caseNumber) {
  char name[256] = "vok";
  std::size_t length = 3;
  length += FormatDecimal(caseNumber, name + length);
  std::memcpy(name + length, ".in", 4);  // with its terminating NUL
  CheckStep(CreateTextFile(CaseFile, name), kCreateCaseFile);
}

void CloseCaseFile() { CheckStep(CloseOutputFile(CaseFile), kCloseCaseFile); }
