// The one error path: a failed file step prints
//   Runtime error CCC at SSSS:OOOO.<CR><LF>
// on standard output and ends the process with exit status CCC.
//
//   CheckStep(code, location) does nothing when code is 0, else stops.
//   ErrorStop(code, location) stops; a code outside 1..255 becomes 255.
//   FormatErrorLine(code, location, out) builds the line for a code in
//   1..255 and returns its size.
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
  kOpenStandardDescriptor = 0x00010003,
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

// Room for the longest line FormatErrorLine builds.
constexpr std::size_t kErrorLineSize = 40;

std::size_t FormatErrorLine(int code, std::uint32_t location, char* out);

[[noreturn]] void ErrorStop(int code, std::uint32_t location);

inline void CheckStep(int code, std::uint32_t location) {
  if (code != 0) ErrorStop(code, location);
}

#endif  // VOKGEN_FILES_ERROR_STOP_H_
