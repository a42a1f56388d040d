// The finished case files' defences, in-process over the scripted host
// (fake_host.h): the case file's own routines (case_file.h) run as the
// program runs them, over a directory whose names the test lays out: a
// link, a view, a view whose kernel keeps sizes of its own, a neighbour.
// A stop ends the process, so each is a death test, whose child is this
// test again in a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cases/case_file.h"
#include "tests/fake_host.h"

namespace {

// What a case's file begins with; no two cases begin alike.
const char kNine[] = "199195\r\n999 1000\r\n1000 999\r\n1 2\r\n1 3";
const char kTen[] = "497403\r\n999 1000\r\n1000 999\r\n1 2\r\n1 3";

// The room the arc-list writer would lend the case file.
TextBuffer CaseText;

// The case file of case N, written whole with TEXT and closed.
void WriteCase(int number, const char* text) {
  OpenCaseFile(static_cast<std::uint8_t>(number));
  LendTextBuffer(CaseFile, CaseText);
  const std::size_t size = std::strlen(text);
  std::memcpy(TextCursor(CaseFile), text, size);
  ASSERT_EQ(CommitText(CaseFile, TextCursor(CaseFile) + size), 0);
  CloseCaseFile();
}

// A fresh world whose stops say what they say on the real standard error.
void FreshWorld() {
  ResetFakeWorld();
  FakeWorld().echo = true;
}

class FinishedCasesDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FreshWorld();
  }
};

// A later name that is a link to a finished file is refused before the
// file loses a byte.
TEST_F(FinishedCasesDeathTest, LinkIsRefusedBeforeAnythingIsLost) {
  EXPECT_EXIT(
      {
        WriteCase(9, kNine);
        NameFakeFile("vok10.in", "vok9.in", false, false);
        OpenCaseFile(10);
      },
      testing::ExitedWithCode(17),
      "vokgen: creating vok10.in: it is vok9.in, which this run has written, under "
      "another "
      "name \\(a link\\): the run would write over it");
  // In this process, the same steps up to the refusal: nothing was lost.
  WriteCase(9, kNine);
  EXPECT_EQ(FakeWorld().names.at("vok9.in").file->bytes, kNine);
  ReleaseCaseFiles();
}

// A view has an identity of its own; emptying it empties the earlier file,
// which the look after the emptying finds, whether the view's kernel gives
// the file's size as it is or keeps one of its own (then the first bytes,
// read past every cache, tell).
TEST_F(FinishedCasesDeathTest, ViewIsFoundWhenEmptyingItEmptiesTheEarlierFile) {
  for (const bool stale : {false, true}) {
    SCOPED_TRACE(stale ? "a view whose kernel keeps sizes" : "a view");
    FreshWorld();
    EXPECT_EXIT(
        {
          // The earlier file written through the view, the later name the
          // plain one: the held descriptor is the view's.
          MakeFakeFile("plain9");
          NameFakeFile("vok9.in", "plain9", true, stale);
          WriteCase(9, kNine);
          NameFakeFile("vok10.in", "plain9", false, false);
          OpenCaseFile(10);
        },
        testing::ExitedWithCode(17),
        "vokgen: creating vok10.in: it is vok9.in, which this run has written, under "
        "another name \\(a view of it\\): emptying vok10.in emptied vok9.in");
  }
}

// A neighbour who grows, cuts or rewrites a finished file, found by the
// last look before the run ends well: by its size, or where a view's
// kernel keeps a size of its own, by its first bytes (which is all that
// can be seen there: a change past them, or a growth, is not).
TEST_F(FinishedCasesDeathTest, ChangedFinishedFileIsFoundAtTheEnd) {
  struct Change {
    const char* what;
    bool stale;
    std::string bytes;
  };
  const Change changes[] = {
      {"grown", false, std::string(kNine) + "\r\n1 4"},
      {"cut", false, std::string(kNine, 10)},
      {"rewritten at its start, through a view whose kernel keeps sizes", true, kTen},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    FreshWorld();
    EXPECT_EXIT(
        {
          MakeFakeFile("plain9");
          NameFakeFile("vok9.in", "plain9", true, change.stale);
          WriteCase(9, kNine);
          WriteCase(10, kTen);
          FakeWorld().names.at("plain9").file->bytes = change.bytes;
          ReleaseCaseFiles();
        },
        testing::ExitedWithCode(17),
        "vokgen: closing vok10.in: vok9.in, which this run has written, has changed "
        "since");
  }
}

// A run whose files are all its own ends well, and lets go of them.
TEST(FinishedCasesTest, OwnFilesPassEveryLook) {
  ResetFakeWorld();
  WriteCase(9, kNine);
  WriteCase(10, kTen);
  ReleaseCaseFiles();
  EXPECT_EQ(FakeWorld().names.at("vok9.in").file->bytes, kNine);
  EXPECT_EQ(FakeWorld().names.at("vok10.in").file->bytes, kTen);
  EXPECT_EQ(FakeWorld().errors, "");
}

// A case file found empty is written as it is; one with bytes is emptied
// first; and so is an empty one whose size the kernel may keep of its own.
TEST(FinishedCasesTest, EmptyFilesAreNotTruncatedUnlessTheirSizeMayBeStale) {
  ResetFakeWorld();
  MakeFakeFile("vok9.in");
  MakeFakeFile("vok10.in", "an older, longer file");
  MakeFakeFile("plain11");
  NameFakeFile("vok11.in", "plain11", true, true);
  WriteCase(9, kNine);
  EXPECT_EQ(FakeWorld().truncations, 0);
  WriteCase(10, kTen);
  EXPECT_EQ(FakeWorld().truncations, 1);
  EXPECT_EQ(FakeWorld().names.at("vok10.in").file->bytes, kTen);
  WriteCase(11, kTen);
  EXPECT_EQ(FakeWorld().truncations, 2);
  ReleaseCaseFiles();
}

}  // namespace
