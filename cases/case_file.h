// The file of the case being written.
//
//   OpenCaseFile(n)  creates or truncates vok<n>.in as CaseFile, and stops
//                    the run on failure (error_stop.h).
//   CloseCaseFile()  hands over what CaseFile's buffer holds and closes it,
//                    and stops the run on failure; a file that has no name
//                    left by then is a failure too.
#ifndef VOKGEN_CASES_CASE_FILE_H_
#define VOKGEN_CASES_CASE_FILE_H_

#include <cstdint>

#include "files/text_file.h"

extern TextFile CaseFile;

void OpenCaseFile(std::uint8_t caseNumber);
void CloseCaseFile();

#endif  // VOKGEN_CASES_CASE_FILE_H_
