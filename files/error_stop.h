// The one error path: a failed file step prints
//   Runtime error CCC at SSSS:OOOO.<CR><LF>
// on standard output, then one line in words on standard error,
//   vokgen: writing vok11.in: No space left on device
// and ends the process with exit status CCC.
//
//   CheckStep(code, location) does nothing when code is 0, else stops.
//   ErrorStop(code, location) stops; a code outside 1..255 becomes 255.
//   FormatErrorLine(code, location, out) builds the standard-output line
//   for a code in 1..255 and returns its size.
//   FormatErrorWords(code, location, out) builds the standard-error line,
//   in the words the host kept for its last failure (host.h) where that
//   failure gave the code.
//   ExplainStop({part, ...}) words of a step's own for the next stop, the
//   parts one after another, in place of those the error stop would find.
//   CheckStepNamed(code, location, doing, file) CheckStep for a step that
//   its location does not name alone (a check of another file): its words
//   say DOING and FILE, then the system's own words for the failure.
//   NameCaseFile(name) the case file that the steps on it name.
//   CaseFileFoundEmpty() a look found the case file being written empty.
//   WritingCaseFile(file) the case file being written, from the moment it
//   is emptied until it is closed (nullptr after): a stop meanwhile says
//   that it is left empty or incomplete, and that a new run restores it.
//
// The codes, and the mapping of the host's error numbers to them, are the
// host's (host.h).
//
// Every location names one file step of the program and never changes, so
// a reported location means the same step in every build. Numbers of steps
// that were merged into others are not used again.
#ifndef VOKGEN_FILES_ERROR_STOP_H_
#define VOKGEN_FILES_ERROR_STOP_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "host/host.h"

enum StepLocation : std::uint32_t {
  // The entry and the case-set driver.
  kCreateCaseFile = 0x00010001,
  kCloseCaseFile = 0x00010002,
  kSetUpProcess = 0x00010003,
  kLockDirectory = 0x00010004,
  // The arc-list writer. (0002:0002, 0003, 0007 and 000A are retired: the
  // planted arcs are staged with the rest, and the count line and the line
  // ends are copied with the staged lines.)
  kCreateScratch = 0x00020001,
  kWriteScratchArcs = 0x00020004,
  kCloseWrittenScratch = 0x00020005,
  kOpenScratchForReading = 0x00020006,
  kReadScratch = 0x00020008,
  kWriteCaseArcs = 0x00020009,
  kCloseReadScratch = 0x0002000B,
  kDeleteScratch = 0x0002000C,
  kCheckScratch = 0x0002000D,
};

// The name of the case file being written, for the words of a step on
// it; the stop keeps the pointer.
void NameCaseFile(const char* name);

struct TextFile;
void WritingCaseFile(const TextFile* file);
// The case file being written has been found empty by a look of the
// run's (another program emptied it): the next stop says it is left empty.
void CaseFileFoundEmpty();

// Room for the longest lines the two Format routines build.
constexpr std::size_t kErrorLineSize = 40;
constexpr std::size_t kErrorWordsSize = 512;

std::size_t FormatErrorLine(int code, std::uint32_t location, char* out);
std::size_t FormatErrorWords(int code, std::uint32_t location, char* out);

void ExplainStop(std::initializer_list<const char*> parts);
void NameStopStep(const char* doing, const char* file);

[[noreturn]] void ErrorStop(int code, std::uint32_t location);

inline void CheckStep(int code, std::uint32_t location) {
  if (code != 0) ErrorStop(code, location);
}

inline void CheckStepNamed(int code, std::uint32_t location, const char* doing,
                           const char* file) {
  if (code == 0) return;
  NameStopStep(doing, file);
  ErrorStop(code, location);
}

#endif  // VOKGEN_FILES_ERROR_STOP_H_
