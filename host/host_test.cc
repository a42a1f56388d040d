#include "host/host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/host_failure.h"

namespace {

TEST(HostTest, HostNumbersBecomeCodes) {
  EXPECT_EQ(CodeFromHostError(28), kDiskFullCode);   // ENOSPC
  EXPECT_EQ(CodeFromHostError(122), kDiskFullCode);  // EDQUOT
  EXPECT_EQ(CodeFromHostError(0), kUnknownErrorCode);
  EXPECT_EQ(CodeFromHostError(1), 1);
  EXPECT_EQ(CodeFromHostError(255), 255);
  EXPECT_EQ(CodeFromHostError(256), kUnknownErrorCode);
  EXPECT_EQ(CodeFromHostError(1000000), kUnknownErrorCode);
  EXPECT_EQ(ExitCodeFrom(101), 101);  // a code stays what it is
}

// The host keeps its last failure for the stop's words: the number behind
// a code, and none for a code of the program's own.
TEST(HostTest, LastFailureIsKept) {
  CodeFromHostError(13);
  HostFailure last = LastHostFailure();
  EXPECT_EQ(last.number, 13U);
  EXPECT_EQ(last.code, 13);
  EXPECT_EQ(ProgramCode(kDiskFullCode), kDiskFullCode);
  last = LastHostFailure();
  EXPECT_EQ(last.number, 0U);
  EXPECT_EQ(last.code, kDiskFullCode);
  EXPECT_EQ(KeepHostFailure(35, 35), 35);
  EXPECT_EQ(LastHostFailure().number, 35U);
}

}  // namespace
