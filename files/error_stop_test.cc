#include "files/error_stop.h"

#include <gtest/gtest.h>

#include <string>

#include "files/text_file.h"

namespace {

std::string Line(int code, std::uint32_t location) {
  char line[kErrorLineSize];
  return std::string(line, FormatErrorLine(code, location, line));
}

TEST(ErrorStopTest, LineForm) {
  EXPECT_EQ(Line(5, kCreateCaseFile), "Runtime error 005 at 0001:0001.\r\n");
  EXPECT_EQ(Line(21, kCheckScratch), "Runtime error 021 at 0002:000D.\r\n");
  EXPECT_EQ(Line(101, kDeleteScratch), "Runtime error 101 at 0002:000C.\r\n");
  EXPECT_EQ(Line(255, 0xFEDCBA98), "Runtime error 255 at FEDC:BA98.\r\n");
}

TEST(ErrorStopTest, LocationsAreDistinct) {
  const std::uint32_t all[] = {
      kCreateCaseFile, kCloseCaseFile,    kSetUpProcess,        kLockDirectory,
      kCreateScratch,  kWriteScratchArcs, kCloseWrittenScratch, kOpenScratchForReading,
      kReadScratch,    kWriteCaseArcs,    kCloseReadScratch,    kDeleteScratch,
      kCheckScratch};
  for (std::size_t i = 0; i < std::size(all); ++i) {
    for (std::size_t j = i + 1; j < std::size(all); ++j) EXPECT_NE(all[i], all[j]);
  }
}

TEST(ErrorStopDeathTest, StopExitsWithTheCode) {
  EXPECT_EXIT(ErrorStop(21, kCreateCaseFile), testing::ExitedWithCode(21), "");
  // A code outside 1..255 must neither exit 0 nor wrap into another code.
  for (const int code : {0, -1, 256, 300}) {
    EXPECT_EXIT(ErrorStop(code, kCreateCaseFile),
                testing::ExitedWithCode(kUnknownErrorCode), "")
        << code;
  }
}

}  // namespace
