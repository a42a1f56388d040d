// The finished case files' defences, in-process over the scripted host
// (fake_host.h): the case file's own routines (case_file.h) run as the
// program runs them, over a directory whose names the test lays out: a
// link, a view, a view whose kernel keeps sizes of its own, a neighbour.
// A stop ends the process, so each is a death test, whose child is this
// test again in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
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

// The same, in pieces each handed over on its own: a neighbour can come
// between them.
void WriteCaseInPieces(int number, const std::string& text) {
  OpenCaseFile(static_cast<std::uint8_t>(number));
  LendTextBuffer(CaseFile, CaseText);
  for (std::size_t at = 0; at < text.size(); at += 8) {
    const std::string piece = text.substr(at, 8);
    std::memcpy(TextCursor(CaseFile), piece.data(), piece.size());
    ASSERT_EQ(CommitText(CaseFile, TextCursor(CaseFile) + piece.size()), 0);
    ASSERT_EQ(FlushTextFile(CaseFile), 0);
  }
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

// A neighbour who cuts, empties or lengthens a case file while it is
// written, found once it is closed, with what it leaves: by its size, or
// where a view's kernel keeps a size of its own, by its bytes, read back
// whole past every cache. Any one way to read it back is enough: with
// O_DIRECT refused, a reopen that reads once the pages are dropped; with
// no reopen at all (no /proc), the read handle taken at its creation.
TEST_F(FinishedCasesDeathTest, CaseFileChangedWhileWrittenIsFound) {
  struct Change {
    const char* what;
    std::uint64_t to;  // what the file is cut or lengthened to, 16 bytes in
    bool stale;
    int directRefused;
    int reopenRefused;
    int readByNameRefused;
  };
  const Change changes[] = {
      {"cut", 10, false, 0, 0, 0},
      {"emptied", 0, false, 0, 0, 0},
      {"lengthened", 24, false, 0, 0, 0},
      {"cut, in a view whose kernel keeps sizes", 10, true, 0, 0, 0},
      {"emptied, in a view whose kernel keeps sizes", 0, true, 0, 0, 0},
      {"cut, in such a view without O_DIRECT nor a handle kept", 10, true, 22, 0, 13},
      {"cut, in such a view without /proc", 10, true, 0, 2, 0},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    FreshWorld();
    EXPECT_EXIT(
        {
          MakeFakeFile("plain9");
          NameFakeFile("vok9.in", "plain9", true, change.stale);
          FakeWorld().directRefused = change.directRefused;
          FakeWorld().reopenRefused = change.reopenRefused;
          FakeWorld().readByNameRefused = change.readByNameRefused;
          FakeWorld().cut.name = "plain9";
          FakeWorld().cut.at = 16;
          FakeWorld().cut.to = change.to;
          WriteCaseInPieces(9, kNine);
          ReleaseCaseFiles();
        },
        testing::ExitedWithCode(17),
        "vokgen: closing vok9.in: another program cut, emptied, lengthened or rewrote it "
        "while this run wrote it \\(vok9.in is left incomplete; once the cause is gone, "
        "running vokgen again restores it\\)");
  }
}

// Where no way to read a view's file back can be had (no reopen, and no
// read right by name either), a good run still ends well: the check falls
// back on the size, which such a kernel may keep of its own, and a cut
// there goes unseen, as the page says.
TEST(FinishedCasesTest, NoWayToReadBackLeavesTheSizeAlone) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut while written" : "as written");
    ResetFakeWorld();
    MakeFakeFile("plain9");
    NameFakeFile("vok9.in", "plain9", true, true);
    FakeWorld().reopenRefused = 13;
    FakeWorld().readByNameRefused = 13;
    if (cut) FakeWorld().cut = {"plain9", 16, 10};
    WriteCaseInPieces(9, kNine);
    WriteCase(10, kTen);
    ReleaseCaseFiles();
    EXPECT_EQ(FakeWorld().errors, "");
    EXPECT_EQ(FakeWorld().names.at("vok9.in").file->bytes == kNine, !cut);
  }
}

// Where a view's kernel keeps the size of its own and ends even a read past
// its caches there (a writeback cache), bytes another program adds to a
// finished file through another name are not seen: the page says so. A
// cut is still found, as reads end short.
TEST(FinishedCasesTest, GrowthPastAKeptSizeIsUnseenWhereReadsEndThere) {
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "grown");
    FreshWorld();
    FakeWorld().readsEndAtKeptSize = true;
    MakeFakeFile("plain9");
    NameFakeFile("vok9.in", "plain9", true, true);
    WriteCase(9, kNine);
    std::string& bytes = FakeWorld().names.at("plain9").file->bytes;
    if (cut) {
      bytes.resize(bytes.size() / 2);
      EXPECT_EXIT(ReleaseCaseFiles(), testing::ExitedWithCode(17), "has changed since");
      continue;
    }
    bytes += "\r\n1 4";
    FakeWorld().echo = false;
    ReleaseCaseFiles();
    EXPECT_EQ(FakeWorld().errors, "") << "growth past the kept size was seen";
  }
}

// A finished file another program emptied or cut after it was closed is
// found before or without the emptying of the next name, and is not taken
// for a view of it; a look that fails names the file it looked at and what
// the stop leaves.
TEST_F(FinishedCasesDeathTest, FinishedFileChangedBetweenCasesIsNotAView) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "the next name holds an older file" : "the next name is new");
    FreshWorld();
    EXPECT_EXIT(
        {
          WriteCase(9, kNine);
          if (older) MakeFakeFile("vok10.in", "an older file");
          FakeWorld().names.at("vok9.in").file->bytes.clear();
          OpenCaseFile(10);
        },
        testing::ExitedWithCode(17),
        "vokgen: creating vok10.in: vok9.in, which this run has written, has changed "
        "since: another name of it was written, or another program wrote it");
  }
  FreshWorld();
  EXPECT_EXIT(
      {
        WriteCase(9, kNine);
        FakeWorld().pinLookRefused = 5;
        OpenCaseFile(10);
      },
      testing::ExitedWithCode(5),
      "vokgen: looking again at vok9.in: .*\\(vok10.in is left empty; once the cause");
}

// What another program may do to a case file's name: the name then leads
// to another file, or to none, and a reader opening it does not get what
// the run wrote, however whole the file the run holds still is.
enum class NameChange { kRemoved, kRenamedOver, kLinkedElsewhere, kRemovedKeptOpen };

void ChangeName(NameChange change, const std::string& name) {
  switch (change) {
    case NameChange::kRemoved:
      FakeWorld().names.erase(name);
      break;
    case NameChange::kRenamedOver:
      MakeFakeFile(name, "another program's file\r\n");
      break;
    case NameChange::kLinkedElsewhere:
      MakeFakeFile("other", "another program's file\r\n");
      NameFakeFile(name, "other", false, false);
      break;
    case NameChange::kRemovedKeptOpen:
      // A FUSE daemon that keeps the removed file open: the run's handle
      // still shows it a name.
      FakeWorld().keepsRemovedOpen = true;
      FakeWorld().names.erase(name);
      break;
  }
}

// A case file whose name is taken from it, while it is written (a link to
// tmp.tmp, which the scratch file's creation removes, is one way), while a
// later case is written, or before the run ends, stops the run with 17,
// with words that say which file and what is left: never exit 0 over a
// name that leads elsewhere.
TEST_F(FinishedCasesDeathTest, CaseFileWhoseNameIsTakenStopsTheRun) {
  struct Row {
    const char* what;
    NameChange change;
    int when;  // 0: while vok9.in is written; 1: before vok10.in; 2: before the end
    const char* words;
  };
  const char* const whileWritten =
      "vokgen: closing vok9.in: it lost its name while this run wrote it, to another "
      "program or to the scratch file's creation \\(it led to tmp.tmp\\): what stands "
      "under "
      "the name vok9.in now is not what this run wrote \\(once the "
      "cause is gone, running vokgen again restores it\\)";
  const char* const beforeTen =
      "vokgen: creating vok10.in: vok9.in, which this run has written, has been replaced "
      "or removed since by another program: what stands under the name vok9.in now is "
      "not what this run wrote \\(vok10.in is left empty; once the cause";
  const char* const beforeEnd =
      "vokgen: closing vok10.in: vok9.in, which this run has written, has been replaced "
      "or removed since by another program: what stands under the name vok9.in now is "
      "not what this run wrote\n";
  const Row rows[] = {
      {"removed while written", NameChange::kRemoved, 0, whileWritten},
      {"renamed over while written", NameChange::kRenamedOver, 0, whileWritten},
      {"removed while written, kept open", NameChange::kRemovedKeptOpen, 0, whileWritten},
      {"removed between cases", NameChange::kRemoved, 1, beforeTen},
      {"renamed over between cases", NameChange::kRenamedOver, 1, beforeTen},
      {"a link elsewhere between cases", NameChange::kLinkedElsewhere, 1, beforeTen},
      {"removed before the end, kept open", NameChange::kRemovedKeptOpen, 2, beforeEnd},
      {"renamed over before the end", NameChange::kRenamedOver, 2, beforeEnd},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreshWorld();
    EXPECT_EXIT(
        {
          if (row.when == 0) {
            OpenCaseFile(9);
            LendTextBuffer(CaseFile, CaseText);
            ChangeName(row.change, "vok9.in");
            std::memcpy(TextCursor(CaseFile), kNine, sizeof kNine - 1);
            static_cast<void>(
                CommitText(CaseFile, TextCursor(CaseFile) + sizeof kNine - 1));
            CloseCaseFile();
          }
          WriteCase(9, kNine);
          if (row.when == 1) ChangeName(row.change, "vok9.in");
          WriteCase(10, kTen);
          if (row.when == 2) ChangeName(row.change, "vok9.in");
          ReleaseCaseFiles();
          std::exit(0);
        },
        testing::ExitedWithCode(17), row.words);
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
