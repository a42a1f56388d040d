#include "files/error_stop.h"

#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "host/host_failure.h"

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

std::string Words(int code, std::uint32_t location) {
  char words[kErrorWordsSize];
  return std::string(words, FormatErrorWords(code, location, words));
}

// The words name the step and its file, then the system's own words for
// the number behind the code, or the program's for a code of its own.
TEST(ErrorStopTest, WordsForTheStepAndTheReason) {
  NameCaseFile("vok10.in");
  CodeFromHostError(28);
  EXPECT_EQ(Words(101, kWriteCaseArcs),
            "vokgen: writing vok10.in: No space left on device\n");
  EXPECT_EQ(Words(101, kWriteScratchArcs),
            "vokgen: writing tmp.tmp: No space left on device\n");
  CodeFromHostError(300);
  EXPECT_EQ(Words(255, kCloseReadScratch),
            "vokgen: closing after reading tmp.tmp: Unknown error 300\n");
  CodeFromHostError(13);
  EXPECT_EQ(Words(13, kLockDirectory),
            "vokgen: locking the current directory: Permission denied\n");
  // A code the host number was not mapped to takes no words from it.
  EXPECT_EQ(Words(101, kCreateCaseFile),
            "vokgen: creating vok10.in: the system stored nothing of a write (is the "
            "disk full?)\n");
  ProgramCode(kDiskFullCode);
  EXPECT_EQ(Words(101, kWriteScratchArcs),
            "vokgen: writing tmp.tmp: the system stored nothing of a write (is the "
            "disk full?)\n");
  EXPECT_EQ(Words(100, kCheckScratch),
            "vokgen: tmp.tmp is not what this run staged: another program has "
            "replaced, cut, lengthened or rewritten it\n");
  // However long a step's own words, the line keeps its end.
  ExplainStop({std::string(1000, 'x').c_str()});
  const std::string longest = Words(35, kLockDirectory);
  EXPECT_LE(longest.size(), kErrorWordsSize);
  EXPECT_EQ(longest.substr(longest.size() - 2), "x\n");
  // A step's own words, in parts, stand for the host's.
  KeepHostFailure(35, 35);
  ExplainStop({"locking the current directory: process ", "7", " holds it"});
  EXPECT_EQ(Words(35, kLockDirectory),
            "vokgen: locking the current directory: process 7 holds it\n");
  ExplainStop({""});
  EXPECT_EQ(Words(36, kLockDirectory),
            "vokgen: locking the current directory: unknown error\n");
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
