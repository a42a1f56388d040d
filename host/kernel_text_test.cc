#include "host/kernel_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LockCase {
  const char* line;
  bool read;
  LockLine lock;
};

// Lines as the kernel writes them: an ext4 flock (device fe:00, which a
// decimal reading would take for something else), a btrfs one (device
// 00:2f), a shared one, a wait for one, an OFD lock (whose pid is -1) and
// a POSIX lock, and lines that are not whole.
const LockCase kLockCases[] = {
    {"FLOCK  ADVISORY  WRITE 5395 fe:00:247066 0 EOF\n",
     true,
     {LockKind::kFlock, false, true, 5395, {0xfe, 0, 247066}}},
    {"FLOCK  ADVISORY  WRITE 812 00:2f:256 0 EOF",
     true,
     {LockKind::kFlock, false, true, 812, {0, 0x2f, 256}}},
    {"FLOCK  ADVISORY  READ 77 08:11:12 0 EOF",
     true,
     {LockKind::kFlock, false, false, 77, {8, 0x11, 12}}},
    {"-> FLOCK  ADVISORY  WRITE 5400 fe:00:247066 0 EOF",
     true,
     {LockKind::kFlock, true, true, 5400, {0xfe, 0, 247066}}},
    {"OFDLCK ADVISORY  READ  -1 00:2f:256 0 EOF",
     true,
     {LockKind::kOfd, false, false, -1, {0, 0x2f, 256}}},
    {"POSIX  ADVISORY  WRITE 9 fd:01:1234 0 EOF",
     true,
     {LockKind::kPosix, false, true, 9, {0xfd, 1, 1234}}},
    {"FLOCK  ADVISORY  WRITE 5395 fe:00", false, {}},
    // A short line is never read on into the next one.
    {"FLOCK  ADVISORY  WRITE 5395\n fe:00:247066 0 EOF", false, {}},
    {"FLOCK  ADVISORY\n  WRITE 5395 fe:00:247066 0 EOF", false, {}},
    {"FLOCK  ADVISORY  WRITE 5395 fe:00:247066\n 0 EOF", false, {}},
    {"FLOCK  ADVISORY  WRITE\n", false, {}},
    {"FLOCK  ADVISORY  WRITE", false, {}},
    {"FLOCK  ADVISORY  WRITE x fe:00:1 0 EOF", false, {}},
    {"", false, {}},
};

TEST(KernelTextTest, LockLinesAreRead) {
  for (const LockCase& expected : kLockCases) {
    SCOPED_TRACE(expected.line);
    LockLine lock{};
    ASSERT_EQ(ReadLockLine(expected.line, lock), expected.read);
    if (!expected.read) continue;
    EXPECT_EQ(lock.kind, expected.lock.kind);
    EXPECT_EQ(lock.waiting, expected.lock.waiting);
    EXPECT_EQ(lock.exclusive, expected.lock.exclusive);
    EXPECT_EQ(lock.maker, expected.lock.maker);
    EXPECT_TRUE(SameLockedFile(lock.on, expected.lock.on))
        << lock.on.major << ":" << lock.on.minor << ":" << lock.on.inode;
  }
}

TEST(KernelTextTest, LockLinesAreFoundInTheirEntries) {
  const std::string flock = "FLOCK  ADVISORY  WRITE 5395 fe:00:247066 0 EOF";
  EXPECT_EQ(std::string(LockLineOf(("lock:\t1: " + flock).c_str())), flock);
  EXPECT_EQ(std::string(LockLineOf(("12: " + flock).c_str())), flock);
  EXPECT_EQ(std::string(LockLineOf(("3: -> " + flock).c_str())), "-> " + flock);
  EXPECT_EQ(LockLineOf("flags:\t0100000"), nullptr);
  EXPECT_EQ(LockLineOf("lock:\t: FLOCK"), nullptr);
}

TEST(KernelTextTest, ParentIsReadAfterTheName) {
  EXPECT_EQ(ParentInStat("4242 (vokgen) S 4200 4242 4200 0 -1"), 4200);
  // A name may hold anything, brackets and spaces among it.
  EXPECT_EQ(ParentInStat("77 (a) (b) S 1 c) R 5 77 5 0"), 5);
  EXPECT_EQ(ParentInStat("1 (init) S 0 1 1 0"), 0);
  EXPECT_EQ(ParentInStat("1 (init"), 0);
  EXPECT_EQ(ParentInStat(""), 0);
}

TEST(KernelTextTest, NamespaceLinksAreRead) {
  EXPECT_EQ(NamespaceInode("pid:[4026531836]"), kFirstPidNamespace);
  EXPECT_EQ(NamespaceInode("pid:[4026532173]"), 4026532173UL);
  EXPECT_EQ(NamespaceInode("pid:[4026532173"), 0U);
  EXPECT_EQ(NamespaceInode("pid:[]"), 0U);
  EXPECT_EQ(NamespaceInode("pid"), 0U);
}

// A descriptor's fdinfo lines, its lock lines among them, each read as a
// line of its own: a line that is not whole is passed over, and nothing of
// the line after it is taken for its fields.
TEST(KernelTextTest, FdinfoLockLinesAreFoundLineByLine) {
  const std::string text =
      "pos:\t0\nflags:\t0100000\nmnt_id:\t29\nino:\t247066\n"
      "lock:\t1: FLOCK  ADVISORY  WRITE\n"
      "lock:\t2: OFDLCK ADVISORY  READ  -1 00:2f:256 0 EOF\n"
      "lock:\t3: FLOCK  ADVISORY  READ 77 fe:00:12 0 EOF";
  const char* cursor = text.c_str();
  LockLine lock{};
  ASSERT_TRUE(NextFdinfoLock(cursor, lock));
  EXPECT_EQ(lock.kind, LockKind::kOfd);
  EXPECT_TRUE(SameLockedFile(lock.on, {0, 0x2f, 256}));
  ASSERT_TRUE(NextFdinfoLock(cursor, lock));
  EXPECT_EQ(lock.kind, LockKind::kFlock);
  EXPECT_EQ(lock.maker, 77);
  EXPECT_FALSE(NextFdinfoLock(cursor, lock));
  const char* none = "pos:\t0\nflags:\t02\n";
  EXPECT_FALSE(NextFdinfoLock(none, lock));
}

// The kernel indents a waiter's line in /proc/locks under its lock's.
TEST(KernelTextTest, IndentedWaitersAreWaits) {
  const char* const line =
      LockLineOf("2:  -> FLOCK  ADVISORY  WRITE 5400 fe:00:247066 0 EOF");
  ASSERT_NE(line, nullptr);
  LockLine lock{};
  ASSERT_TRUE(ReadLockLine(line, lock));
  EXPECT_TRUE(lock.waiting);
  EXPECT_EQ(lock.maker, 5400);
}

// NSpid gives a pid for each namespace from that /proc's down to the
// process's: one when they are the same namespace.
TEST(KernelTextTest, NSpidPidsAreCounted) {
  const std::string head = "Name:\tvokgen\nUmask:\t0022\nState:\tR (running)\n";
  EXPECT_EQ(PidsInNSpid((head + "NSpid:\t4242\nNSpgid:\t4242\n").c_str()), 1);
  EXPECT_EQ(PidsInNSpid((head + "NSpid:\t4242\t7\t1\n").c_str()), 3);
  EXPECT_EQ(PidsInNSpid((head + "NSpid:\t4242\t1").c_str()), 2);
  EXPECT_EQ(PidsInNSpid((head + "NStgid:\t4242\n").c_str()), 0);
  EXPECT_EQ(PidsInNSpid((head + "NSpid:\t\nNSpgid:\t4242\t1\n").c_str()), 0);
  EXPECT_EQ(PidsInNSpid((head + "NSpid:\t42x\n").c_str()), 0);
  EXPECT_EQ(PidsInNSpid(""), 0);
}

}  // namespace
