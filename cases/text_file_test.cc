/*
 * Runs the buffered text routines against real files in a temporary directory and compares whole
 * contents or lines. The cases gather where buffering can go wrong: line ends, lines longer than
 * the caller's room, and block edges. The tests share one TextFile, so each closes what it opened
 * before the next open.
 */
#include "cases/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cases/error_stop.h"
#include "tests/test_support.h"

namespace {

// Global because its buffer is over 64 KiB, a lot to put on a stack.
TextFile File;

// COUNT must be the exact number of lines: one more read has to give kReadPastEndCode.
std::vector<std::string> ReadLines(const std::string& path, std::size_t capacity,
                                   int count) {
  std::vector<std::string> lines;
  EXPECT_EQ(OpenInputFile(File, path.c_str()), 0);
  std::string line(capacity, '\0');
  for (int i = 0; i < count; ++i) {
    std::size_t length = 0;
    EXPECT_EQ(ReadTextLine(File, line.data(), capacity, length), 0) << "line " << i;
    lines.push_back(line.substr(0, length));
  }
  std::size_t length = 0;
  EXPECT_EQ(ReadTextLine(File, line.data(), capacity, length), kReadPastEndCode);
  EXPECT_EQ(CloseInputFile(File), 0);
  return lines;
}

TEST(TextFileTest, LineEndsOfEveryKind) {
  const TempDir dir;
  const std::string path = dir.File("lines");
  // CR LF must count as one end, or extra empty lines would appear; the last line has no end at
  // all and still counts.
  WriteFile(path, "1 2\r\n\r\n3 4\n5 6\r7 8");
  EXPECT_EQ(ReadLines(path, 255, 5),
            (std::vector<std::string>{"1 2", "", "3 4", "5 6", "7 8"}));
}

TEST(TextFileTest, LongLineKeepsCapacityAndConsumesTheRest) {
  const TempDir dir;
  const std::string path = dir.File("long");
  // With room for 255 bytes, the other 45 are dropped, and the next read must start at "next", not
  // at the leftover.
  WriteFile(path, std::string(300, 'a') + "\r\nnext");
  EXPECT_EQ(ReadLines(path, 255, 2),
            (std::vector<std::string>{std::string(255, 'a'), "next"}));
}

// A CR at the very end of a block must still take the LF that opens the next.
TEST(TextFileTest, LineEndSplitAcrossBlocks) {
  const TempDir dir;
  const std::string path = dir.File("split");
  // In turn: the CR is the block's last byte and the LF opens the next; CR LF ends the block
  // exactly; the text fills the block and CR LF opens the next.
  for (const std::size_t firstLine :
       {kTextBufferSize - 1, kTextBufferSize - 2, kTextBufferSize}) {
    SCOPED_TRACE(firstLine);
    WriteFile(path, std::string(firstLine, 'b') + "\r\nc\r\n");
    EXPECT_EQ(ReadLines(path, kTextBufferSize + 8, 2),
              (std::vector<std::string>{std::string(firstLine, 'b'), "c"}));
  }
}

TEST(TextFileTest, WritesSpillInBlocksAndFlushOnClose) {
  const TempDir dir;
  const std::string path = dir.File("out");
  std::string expected;
  ASSERT_EQ(CreateTextFile(File, path.c_str()), 0);
  // The pieces come to over 14 MB, and their uneven lengths make the block edge fall at varying
  // points inside them.
  for (int i = 0; i < 20000; ++i) {
    const std::string piece =
        std::to_string(i) + (i % 7 == 0 ? std::string(5000, 'z') : "\r\n");
    expected += piece;
    ASSERT_EQ(WriteText(File, piece.data(), piece.size()), 0);
  }
  // The tail of the text is still in the buffer until this close, so the file is compared only
  // afterwards.
  ASSERT_EQ(CloseOutputFile(File), 0);
  EXPECT_EQ(ReadFile(path), expected);
}

TEST(TextFileTest, CreateTruncatesAndFailuresGiveHostCodes) {
  const TempDir dir;
  const std::string path = dir.File("old");
  WriteFile(path, "something long that must go");
  // Without truncation, the old text would remain after the three new bytes.
  ASSERT_EQ(CreateTextFile(File, path.c_str()), 0);
  ASSERT_EQ(WriteText(File, "new", 3), 0);
  ASSERT_EQ(CloseOutputFile(File), 0);
  EXPECT_EQ(ReadFile(path), "new");

  // The numbers are POSIX errno values, passed on unchanged as codes. A failed open leaves nothing
  // to close.
  EXPECT_EQ(CreateTextFile(File, dir.path().c_str()), 21);  // EISDIR
  EXPECT_EQ(CreateFreshTextFile(File, dir.path().c_str()), 21);
  EXPECT_EQ(OpenInputFile(File, dir.File("absent").c_str()), 2);  // ENOENT
  EXPECT_EQ(RemoveFile(dir.File("absent").c_str()), 2);
  EXPECT_EQ(CreateTextFile(File, dir.File("no/such/dir").c_str()), 2);
}

}  // namespace
