/*
 * Pins down what a failed file step shows the outside world: the exact bytes of the error line,
 * the code a host number turns into, and the exit status.
 */
#include "cases/error_stop.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The returned size sets the string's length, so the line needs no terminator.
std::string Line(int code, std::uint32_t location) {
  char line[kErrorLineSize];
  return std::string(line, FormatErrorLine(code, location, line));
}

TEST(ErrorStopTest, LineForm) {
  EXPECT_EQ(Line(5, kCreateCaseFile), "Runtime error 005 at 0001:0001.\r\n");
  EXPECT_EQ(Line(21, kWriteCaseLineEnd), "Runtime error 021 at 0002:000A.\r\n");
  EXPECT_EQ(Line(101, kDeleteScratch), "Runtime error 101 at 0002:000C.\r\n");
  // The high 16 bits print before the colon and the low 16 after it, in upper-case hex.
  EXPECT_EQ(Line(255, 0xFEDCBA98), "Runtime error 255 at FEDC:BA98.\r\n");
}

TEST(ErrorStopTest, CodeIsNeverZeroNorOutOfRange) {
  EXPECT_EQ(ErrorCodeFromHost(0), kUnknownErrorCode);
  EXPECT_EQ(ErrorCodeFromHost(1), 1);
  EXPECT_EQ(ErrorCodeFromHost(28), 28);
  EXPECT_EQ(ErrorCodeFromHost(255), 255);
  // An exit status keeps 8 bits, so 256 would wrap to 0 and read as success.
  EXPECT_EQ(ErrorCodeFromHost(256), kUnknownErrorCode);
  EXPECT_EQ(ErrorCodeFromHost(1000000), kUnknownErrorCode);
  // The formatter applies the 1..255 rule itself; 300 would otherwise wrap to 44.
  EXPECT_EQ(Line(0, kCloseCaseFile), "Runtime error 255 at 0001:0002.\r\n");
  EXPECT_EQ(Line(300, kCloseCaseFile), "Runtime error 255 at 0001:0002.\r\n");
}

TEST(ErrorStopTest, LocationsAreDistinct) {
  // Listed by hand: a new location is checked only once it is added here.
  const std::uint32_t all[] = {
      kCreateCaseFile,      kCloseCaseFile,          kCreateScratch,
      kWritePlantedArc,     kWritePlantedReverseArc, kWriteScratchArc,
      kCloseWrittenScratch, kOpenScratchForReading,  kWriteArcCount,
      kReadScratchLine,     kWriteCaseArc,           kWriteCaseLineEnd,
      kCloseReadScratch,    kDeleteScratch};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    for (std::size_t j = i + 1; j < std::size(all); ++j) EXPECT_NE(all[i], all[j]);
  }
}

// ErrorStop never returns, so each call runs in a child process.
TEST(ErrorStopDeathTest, StopExitsWithTheCode) {
  EXPECT_EXIT(ErrorStop(21, kCreateCaseFile), testing::ExitedWithCode(21), "");
  EXPECT_EXIT(ErrorStop(0, kCreateCaseFile), testing::ExitedWithCode(kUnknownErrorCode),
              "");
}

}  // namespace
