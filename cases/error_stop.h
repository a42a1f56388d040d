// The one error path: a failed file step prints
//   Runtime error CCC at SSSS:OOOO.<CR><LF>
// on standard output and ends the process with exit status CCC.
//
//   CheckStep(code, location) does nothing when code is 0, else stops.
//   ErrorCodeFromHost(number) turns a host error number into a code.
//   FormatErrorLine(code, location, out) builds the line; returns its size.
//
// Every location names one file step of the program and never changes, so
// a reported location means the same step in every build.
#ifndef VOKGEN_CASES_ERROR_STOP_H_
#define VOKGEN_CASES_ERROR_STOP_H_

#include <cstddef>
#include <cstdint>

enum StepLocation : std::uint32_t {
  // The case-set driver.
  kCreateCaseFile = 0x00010001,
  kCloseCaseFile = 0x00010002,
  // The arc-list writer.
  kCreateScratch = 0x00020001,
  kWritePlantedArc = 0x00020002,
  kWritePlantedReverseArc = 0x00020003,
  kWriteScratchArc = 0x00020004,
  kCloseWrittenScratch = 0x00020005,
  kOpenScratchForReading = 0x00020006,
  kWriteArcCount = 0x00020007,
  kReadScratchLine = 0x00020008,
  kWriteCaseArc = 0x00020009,
  kWriteCaseLineEnd = 0x0002000A,
  kCloseReadScratch = 0x0002000B,
  kDeleteScratch = 0x0002000C,
};

// A write that stored fewer bytes than asked, or a host that said the disk
// or the quota is full.
constexpr int kDiskFullCode = 101;
// A read that found the end of the file where a line was still due.
constexpr int kReadPastEndCode = 100;
// A failure whose host error number is 0 or does not fit in 1..255: an
// error stop must never exit 0, nor wrap into another code.
constexpr int kUnknownErrorCode = 255;

// Room for the longest line FormatErrorLine builds.
constexpr std::size_t kErrorLineSize = 40;

int ErrorCodeFromHost(unsigned long number);

std::size_t FormatErrorLine(int code, std::uint32_t location, char* out);

[[noreturn]] void ErrorStop(int code, std::uint32_t location);

inline void CheckStep(int code, std::uint32_t location) {
  if (code != 0) ErrorStop(code, location);
}

#endif  // VOKGEN_CASES_ERROR_STOP_H_
