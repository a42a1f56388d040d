// The file of the case being written, and a hold on each one finished.
//
//   OpenCaseFile(n)   creates or truncates vok<n>.in as CaseFile, and stops
//                     the run on failure (error_stop.h). A name that leads
//                     to a regular file this run has already finished (a
//                     hard or symbolic link to it) stops the run before
//                     anything of that file is lost.
//   ReserveCaseFile(length)
//                     before CaseFile is written: its room for LENGTH bytes
//                     set aside where the filesystem is faster for it
//                     (ReservingPays). Its size does not change, and a
//                     refusal changes nothing.
//   CloseCaseFile()   hands over what CaseFile's buffer holds and closes it,
//                     and stops the run on failure; a file that has no name
//                     left by then is a failure too.
//   ReleaseCaseFiles()
//                     lets go of the finished files once the last case is
//                     closed, and stops the run on failure.
#ifndef VOKGEN_CASES_CASE_FILE_H_
#define VOKGEN_CASES_CASE_FILE_H_

#include <cstdint>

#include "files/text_file.h"

extern TextFile CaseFile;

void OpenCaseFile(std::uint8_t caseNumber);
void ReserveCaseFile(std::uint64_t length);
void CloseCaseFile();
void ReleaseCaseFiles();

#endif  // VOKGEN_CASES_CASE_FILE_H_
