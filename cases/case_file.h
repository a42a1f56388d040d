// The file of the case being written.
//
//   OpenCaseFile(n)  creates or truncates vok<n>.in as CaseFile, and stops
//                    the run on failure (error_stop.h).
//   CloseCaseFile()  hands over what CaseFile's buffer holds and closes it;
//                    returns the code, for the caller to check, so that a
//                    failure is reported once this file is done with. A
//                    file that has no name left by then is a failure.
#ifndef VOKGEN_CASES_CASE_FILE_H_
#define VOKGEN_CASES_CASE_FILE_H_

#include <cstdint>

#include "files/text_file.h"

extern TextFile CaseFile;

void OpenCaseFile(std::uint8_t caseNumber);
int CloseCaseFile();

#endif  // VOKGEN_CASES_CASE_FILE_H_
