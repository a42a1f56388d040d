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
//   FormatErrorWords(code, location, out) builds the standard-error line.
//   CodeFromHostError(number) the code for an error number of this host,
//   remembered so that the words can be the system's own; ProgramCode for
//   a code of the program's own.
//   ExplainStop(text) words of a step's own for the next stop, in place
//   of those the error stop would find.
//
// Every location names one file step of the program and never changes, so
// a reported location means the same step in every build. Numbers of steps
// that were merged into others are not used again.
#ifndef VOKGEN_FILES_ERROR_STOP_H_
#define VOKGEN_FILES_ERROR_STOP_H_

#include <cstddef>
#include <cstdint>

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

// Codes of the program's own, beside the host's error numbers.
// A scratch file read back that is not the one written, or not whole, or
// not the bytes written.
constexpr int kFileChangedCode = 100;
// A write that stored nothing, or a full disk or quota.
constexpr int kDiskFullCode = 101;
// A host error number of 0 or above 255: a failure must never exit 0, nor
// wrap into another code.
constexpr int kUnknownErrorCode = 255;

// Clamps any number into an exit code of a failure, 1..255.
constexpr int ExitCodeFrom(unsigned long number) {
  return number == 0 || number > 255 ? kUnknownErrorCode : static_cast<int>(number);
}

// The code for an error number of this host: its full-disk and full-quota
// numbers give kDiskFullCode, the rest ExitCodeFrom. Defined by the host
// (host_posix.cc, host_windows.cc); the number is kept for the words.
int CodeFromHostError(unsigned long number);

// A code of the program's own (kDiskFullCode for a write that stored
// nothing), so that its words are the program's, not a host number's.
int ProgramCode(int code);

// Kept by CodeFromHostError: the last host number mapped, and its code.
void RememberHostError(unsigned long number, int code);

// The name of the case file being written, for the words of a step on it.
extern const char* CaseFileName;

// Room for the longest lines the two Format routines build.
constexpr std::size_t kErrorLineSize = 40;
constexpr std::size_t kErrorWordsSize = 512;

std::size_t FormatErrorLine(int code, std::uint32_t location, char* out);
std::size_t FormatErrorWords(int code, std::uint32_t location, char* out);

void ExplainStop(const char* text);

[[noreturn]] void ErrorStop(int code, std::uint32_t location);

inline void CheckStep(int code, std::uint32_t location) {
  if (code != 0) ErrorStop(code, location);
}

#endif  // VOKGEN_FILES_ERROR_STOP_H_
