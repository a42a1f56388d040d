#include "files/text_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/same_bytes.h"
#include "tests/test_support.h"

namespace {

// A file that has a buffer of its own, as no file of the program's has.
TextFile WithBuffer(TextBuffer& buffer) {
  TextFile file{};
  LendTextBuffer(file, buffer);
  return file;
}

TextBuffer FileText;
TextFile File = WithBuffer(FileText);

// Appends TEXT through the cursor, as the writer does.
int Append(const std::string& text) {
  char* const cursor = TextCursor(File);
  std::memcpy(cursor, text.data(), text.size());
  return CommitText(File, cursor + text.size());
}

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity{};
  EXPECT_EQ(OpenInputFile(File, path.c_str()), 0);
  EXPECT_EQ(IdentifyFile(File, identity), 0);
  EXPECT_EQ(CloseInputFile(File), 0);
  return identity;
}

// Reads a whole file back block by block.
std::string ReadBlocks(const std::string& path) {
  EXPECT_EQ(OpenInputFile(File, path.c_str()), 0);
  std::string bytes;
  for (;;) {
    std::size_t got = 0;
    char block[1000];
    EXPECT_EQ(ReadText(File, block, sizeof block, got), 0);
    EXPECT_LE(got, sizeof block);
    if (got == 0) break;
    bytes.append(block, got);
  }
  EXPECT_EQ(CloseInputFile(File), 0);
  return bytes;
}

TEST(TextFileTest, BlocksReadBackWhatWasWritten) {
  const TempDir dir;
  const std::string path = dir.File("blocks");
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{5}, kTextBufferSize, 3 * kTextBufferSize + 17}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    WriteFile(path, bytes);
    EXPECT_TRUE(SameBytes(ReadBlocks(path), bytes));
  }
}

// Text built in the buffer goes to the host a whole block at a time, what
// ran past the block opens the next one, and closing hands over the rest:
// for short lines now and then a long piece, and for pieces as long as the
// slack allows; through both ways of creating a file.
TEST(TextFileTest, TextGoesOverInWholeBlocksAndTheRestOnClose) {
  const auto lines = [](int i) {
    return std::to_string(i) + (i % 7 == 0 ? std::string(5000, 'z') : "\r\n");
  };
  const auto slackFulls = [](int i) {
    return std::string(kTextSlackSize - static_cast<std::size_t>(i % 40),
                       static_cast<char>('a' + i % 26));
  };
  struct Writing {
    const char* what;
    std::string (*piece)(int);
    int pieces;
    int (*create)(TextFile&, const char*);
  };
  const Writing writings[] = {
      {"lines", lines, 20000, CreateTextFile},
      {"slack-long pieces", slackFulls, 40, CreateFreshTextFile},
  };
  for (const Writing& writing : writings) {
    SCOPED_TRACE(writing.what);
    const TempDir dir;
    const std::string path = dir.File("out");
    std::string expected;
    ASSERT_EQ(writing.create(File, path.c_str()), 0);
    for (int i = 0; i < writing.pieces; ++i) {
      const std::string piece = writing.piece(i);
      ASSERT_EQ(Append(piece), 0);
      expected += piece;
      ASSERT_LT(File.end, kTextBufferSize);
      ASSERT_EQ(File.handedOver % kTextBufferSize, 0U);
      ASSERT_EQ(File.handedOver + File.end, expected.size());
    }
    ASSERT_GT(File.handedOver, 0U);
    ASSERT_EQ(CloseOutputFile(File), 0);
    EXPECT_EQ(File.handedOver, expected.size());
    EXPECT_TRUE(SameBytes(ReadFile(path), expected));
  }
}

TEST(TextFileTest, IdentityTellsFilesApartAndGivesTheSize) {
  const TempDir dir;
  WriteFile(dir.File("a"), "12345");
  WriteFile(dir.File("b"), "12345");
  const FileIdentity a = IdentityOf(dir.File("a"));
  const FileIdentity again = IdentityOf(dir.File("a"));
  const FileIdentity b = IdentityOf(dir.File("b"));
  EXPECT_TRUE(SameFile(a, again));
  EXPECT_FALSE(SameFile(a, b));
  EXPECT_EQ(a.size, 5U);
}

TEST(TextFileTest, CreateTruncatesAndFailuresGiveHostCodes) {
  const TempDir dir;
  const std::string path = dir.File("old");
  WriteFile(path, "something long that must go");
  ASSERT_EQ(CreateTextFile(File, path.c_str()), 0);
  ASSERT_EQ(Append("new"), 0);
  ASSERT_EQ(CloseOutputFile(File), 0);
  EXPECT_EQ(ReadFile(path), "new");

  EXPECT_EQ(CreateTextFile(File, dir.path().c_str()), 21);  // EISDIR
  EXPECT_EQ(CreateFreshTextFile(File, dir.path().c_str()), 21);
  EXPECT_EQ(OpenInputFile(File, dir.File("absent").c_str()), 2);  // ENOENT
  EXPECT_EQ(RemoveFile(dir.File("absent").c_str()), 2);
  EXPECT_EQ(CreateTextFile(File, dir.File("no/such/dir").c_str()), 2);
}

// A commit of text stored past the buffer's slack stops the program at
// once, saying so; one that ends at the slack's last byte is taken. The
// file is the null device: the test's body runs again in the dying child,
// which would leave a scratch directory behind.
TEST(TextFileDeathTest, CommitPastTheSlackStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static TextBuffer text;
  static TextFile file = WithBuffer(text);
  ASSERT_EQ(CreateTextFile(file, "/dev/null"), 0);
  char* const end = file.buffer + kTextBufferSize + kTextSlackSize;
  EXPECT_DEATH(static_cast<void>(CommitText(file, end + 1)),
               "vokgen: internal error: text was stored past the end of a file buffer's "
               "slack");
  EXPECT_EQ(CommitText(file, end), 0);
  EXPECT_EQ(file.handedOver, kTextBufferSize);
  EXPECT_EQ(file.end, kTextSlackSize);
  EXPECT_EQ(CloseOutputFile(file), 0);
}

}  // namespace
