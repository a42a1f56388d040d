// The file of the case being written.
//
//   OpenCaseFile(n)  creates or truncates vok<n>.in as CaseFile.
//   CloseCaseFile()  hands over what CaseFile's buffer holds and closes it.
//
// Both stop the run on failure (error_stop.h).
#ifndef VOKGEN_CASES_CASE_FILE_H_
#define VOKGEN_CASES_CASE_FILE_H_

#include <cstdint>

#include "files/text_file.h"

extern TextFile CaseFile;

void OpenCaseFile(std::uint8_t caseNumber);
void CloseCaseFile();

#endif  // VOKGEN_CASES_CASE_FILE_H_
