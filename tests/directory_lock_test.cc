// The directory lock's decisions, over the scripted host (fake_host.h): each
// row is a world the system shows the run, and what the run must do in
// it: take the lock, take an inherited one as its own, wait, or refuse to
// wait for itself, and what it says on standard error.
#include "guard/directory_lock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "files/error_stop.h"
#include "tests/fake_host.h"

namespace {

// The test puts this in front of a row's own text when the run should have begun to wait, so the
// rows leave it out.
const char kWaiting[] = "vokgen: waiting for another run in this directory to end\n";

// The run's directory and its lock lines: ext4 numbers, as the kernel
// writes them.
const char kExclusive[] = "FLOCK  ADVISORY  WRITE 5395 fe:00:247066 0 EOF";
const char kShared[] = "FLOCK  ADVISORY  READ 5395 fe:00:247066 0 EOF";
// The lock lines write the device in hex as major:minor, so their fe:00 is 0xfe00 here, and 247066
// is the inode in both. The two have to agree for a row's lock line to mean this directory.
const FileIdentity kDirectory{0xfe00, 247066, 4096, 2, false};
// Another directory whose lock lines show the same numbers: a btrfs
// subvolume or snapshot, with a device of its own.
const FileIdentity kLookalike{0x2f, 247066, 4096, 2, false};

// Laid out as Linux's fdinfo is: the lock line comes after the position, flags and mount, and is a
// line of /proc/locks with "lock:" and a tab in front.
std::string Info(const char* lock) {
  return std::string("pos:\t0\nflags:\t0100000\nmnt_id:\t29\nlock:\t1: ") + lock + "\n";
}

// With IDENTIFIABLE false the descriptor still shows its lock line, but IdentifyDescriptor fails
// on it. ON changes the identity and leaves the line alone, which is how a lookalike is made.
FakeDescriptor Holds(int number, const char* lock, FileIdentity on = kDirectory,
                     bool identifiable = true) {
  return {number, Info(lock), on, identifiable};
}

// The run (4242), its parent (4200), grandparent (4100) and pid 1.
FakeProcess Run(std::vector<FakeDescriptor> descriptors = {}) {
  // Descriptor 3 is on the right directory but shows no lock line, so a world with Run() also
  // checks that being open on the directory does not make a process a holder.
  descriptors.push_back({3, "pos:\t0\nflags:\t0100000\n", kDirectory, true});
  return {4242, 4200, true, descriptors};
}
// READABLE false makes listing the descriptors fail while ReadProcessStat still answers, so the
// chain of parents can be followed past this process.
FakeProcess Parent(std::vector<FakeDescriptor> descriptors = {}, bool readable = true) {
  return {4200, 4100, readable, descriptors};
}
// Parent() names 4100 as its parent whether or not this process is in the world. Without it,
// ReadProcessStat fails for 4100 and the chain of parents stops short of pid 1.
FakeProcess Grandparent(std::vector<FakeDescriptor> descriptors = {},
                        bool readable = true) {
  return {4100, 1, readable, descriptors};
}
FakeProcess Init(bool readable = true) { return {1, 0, readable, {}}; }

// kTaken and kOwn both return 0 without a wait and differ in whether LeaveDirectoryLock was
// called. kWaited and kNoLock return 0 as well; kRefused returns 35.
enum class Then { kTaken, kOwn, kWaited, kRefused, kNoLock };

struct Row {
  const char* what;
  // A plain function pointer, so the lambdas in kRows cannot capture: what a world needs has to be
  // set in the host it is given.
  void (*world)(FakeHost& host);
  Then then;
  const char* errors;   // all of standard error
  // Written without the leading "vokgen: " and the line end, which the test adds. An empty text
  // turns the check round: the words about a holder must then be absent.
  const char* refusal;  // the words of a refusal, or ""
};

const Row kRows[] = {
    {"no other run holds it",
     [](FakeHost& h) {
       // This is the one row that clears the flag, and so the one where TryDirectoryLock reports
       // the lock as taken.
       h.heldByAnother = false;
       h.processes = {Run(), Parent(), Init()};
     },
     Then::kTaken, "", ""},
    {"a directory that may not be read has no lock",
     [](FakeHost& h) { h.noLockAtOpen = true; }, Then::kNoLock, "", ""},
    {"a filesystem with no lock", [](FakeHost& h) { h.noLockAtTry = true; },
     Then::kNoLock, "", ""},
    {"flock . vokgen: the inherited lock is the run's own",
     [](FakeHost& h) {
       // The lock line names 5395 as its maker, a process that is not in this world. What makes
       // the lock the run's own is that one of its descriptors shows it.
       h.processes = {Run({Holds(9, kExclusive)}), Parent(), Init()};
     },
     Then::kOwn, "", ""},
    {"flock -s . vokgen: a shared lock of its own, which it cannot take",
     [](FakeHost& h) {
       // The row before with READ in place of WRITE. The run would wait for a lock that its own
       // descriptor 9 keeps from it, so it must refuse.
       h.processes = {Run({Holds(9, kShared)}), Parent(), Init()};
     },
     Then::kRefused, "",
     "locking the current directory: process 4242, this run or one that started it, "
     "holds "
     "its lock: the run would wait for itself forever"},
    {"flock A vokgen in B, btrfs: an inherited lock on a lookalike is not its own",
     [](FakeHost& h) {
       // The lock line is the same as for the run's directory; only the volume, 0x2f against
       // 0xfe00, tells the two apart. A search that trusted the line alone would take this lock as
       // its own.
       h.processes = {Run({Holds(9, kExclusive, kLookalike)}), Parent(), Init()};
     },
     Then::kWaited, "", ""},
    {"flock -o . vokgen: the parent holds it, not passed on",
     [](FakeHost& h) {
       h.processes = {Run(), Parent({Holds(5, kExclusive)}), Init()};
     },
     Then::kRefused, "",
     "locking the current directory: process 4200, this run or one that started it, "
     "holds "
     "its lock: the run would wait for itself forever"},
    {"flock -o A vokgen in B, btrfs: the parent's lock on a lookalike",
     [](FakeHost& h) {
       h.processes = {Run(), Parent({Holds(5, kExclusive, kLookalike)}), Init()};
     },
     Then::kWaited, "", ""},
    {"flock -o . sh -c vokgen: the grandparent holds it",
     [](FakeHost& h) {
       h.processes = {Run(), Parent(), Grandparent({Holds(7, kExclusive)}), Init()};
     },
     Then::kRefused, "",
     "locking the current directory: process 4100, this run or one that started it, "
     "holds "
     "its lock: the run would wait for itself forever"},
    {"pid 1 of a namespace holds it",
     [](FakeHost& h) {
       // The parent is written out because Parent() has 4100 as its parent. Here it is 1, so the
       // chain reaches the holder directly.
       h.processes = {Run(), {4200, 1, true, {}}, {1, 0, true, {Holds(4, kExclusive)}}};
     },
     Then::kRefused, "",
     "locking the current directory: process 1, this run or one that started it, holds "
     "its lock: the run would wait for itself forever"},
    {"a caller that made the lock and handed it on: another holds it now",
     [](FakeHost& h) {
       h.processes = {Run(), Parent(), Init()};
       // The list names the parent as maker, but its descriptors can be read and show no lock.
       // That settles the matter, so the run waits without a warning.
       h.lockList = {"1: FLOCK  ADVISORY  WRITE 4200 fe:00:247066 0 EOF"};
     },
     Then::kWaited, "", ""},
    // The kernel lists a wait only in /proc/locks, under the lock it waits
    // for: "1: -> FLOCK", and indented further when nested, "2:  -> FLOCK".
    {"a caller waiting for the lock is no holder, nor a maker of it",
     [](FakeHost& h) {
       // The grandparent is unreadable and appears in the list just as a waiter. If the "->" lines
       // were read as locks, it would count as a maker and bring the warning that the runuser row
       // expects.
       h.processes = {Run(), Parent(), Grandparent({}, false), Init()};
       h.lockList = {"1: FLOCK  ADVISORY  WRITE 77 fe:00:247066 0 EOF",
                     "1: -> FLOCK  ADVISORY  WRITE 4200 fe:00:247066 0 EOF",
                     "2:  -> FLOCK  ADVISORY  WRITE 4100 fe:00:247066 0 EOF"};
     },
     Then::kWaited, "", ""},
    {"no /proc at all",
     [](FakeHost& h) {
       h.proc = ProcView::kMissing;
       h.processes = {Run()};
     },
     Then::kWaited,
     "vokgen: cannot tell whether a process that started this run holds the lock: there "
     "is "
     "no /proc to look in\n",
     ""},
    {"a /proc of another pid namespace",
     [](FakeHost& h) {
       h.proc = ProcView::kOthers;
       h.processes = {Run()};
     },
     Then::kWaited,
     "vokgen: cannot tell whether a process that started this run holds the lock: /proc "
     "is "
     "not of this run's pid namespace\n",
     ""},
    {"a parent of another user (sudo, su)",
     [](FakeHost& h) {
       h.processes = {Run(), Parent({}, false), Init(false)};
     },
     Then::kWaited,
     "vokgen: cannot tell whether process 4200, which started this run, holds the lock: "
     "its "
     "descriptors cannot be read (another user's?)\n",
     ""},
    {"another user's grandparent that made the lock (runuser under flock -o)",
     [](FakeHost& h) {
       // The grandparent's unreadable descriptors matter because the list names it as maker. With
       // another maker, as in the row about root's processes, the same chain gives no warning.
       h.processes = {Run(), Parent(), Grandparent({}, false), Init(false)};
       h.lockList = {"7: FLOCK  ADVISORY  WRITE 4100 fe:00:247066 0 EOF"};
     },
     Then::kWaited,
     "vokgen: cannot tell whether process 4100, which started this run, holds the lock: "
     "its "
     "descriptors cannot be read (another user's?)\n",
     ""},
    {"a user namespace's run: its parent unreadable, a live sibling made the lock",
     [](FakeHost& h) {
       // Pid 77 is alive but not among the run's ancestors. A living maker elsewhere accounts for
       // the lock, so the unreadable parent brings no warning.
       h.processes = {Run(), Parent({}, false), Init(false), {77, 1, true, {}}};
       h.lockList = {"7: FLOCK  ADVISORY  WRITE 77 fe:00:247066 0 EOF"};
     },
     Then::kWaited, "", ""},
    {"an unreadable parent, and a maker that is gone: the parent may hold it",
     [](FakeHost& h) {
       // The world of the row before without process 77. With its maker gone, the lock may live on
       // in a descriptor handed to the parent, so the warning comes back.
       h.processes = {Run(), Parent({}, false), Init(false)};
       h.lockList = {"7: FLOCK  ADVISORY  WRITE 77 fe:00:247066 0 EOF"};
     },
     Then::kWaited,
     "vokgen: cannot tell whether process 4200, which started this run, holds the lock: "
     "its descriptors cannot be read (another user's?)\n",
     ""},
    {"an unreadable parent and unconfirmed numbers: two reasons, one line",
     [](FakeHost& h) {
       h.processes = {Run(), Parent({}, false), Init(false)};
       // On its own this flag brings the warning about the kernel's lock list. The unreadable
       // parent is the reason that must be printed, and just once.
       h.numbersConfirmed = false;
     },
     Then::kWaited,
     "vokgen: cannot tell whether process 4200, which started this run, holds the lock: "
     "its descriptors cannot be read (another user's?)\n",
     ""},
    {"root's processes far up a plain user's chain, which made no lock",
     [](FakeHost& h) {
       h.processes = {Run(), Parent(), Grandparent({}, false), Init(false)};
       h.lockList = {"7: FLOCK  ADVISORY  WRITE 9999 fe:00:247066 0 EOF"};
     },
     Then::kWaited, "", ""},
    {"a descriptor that shows the lock but cannot be looked at",
     [](FakeHost& h) {
       // The line matches, but without an identity the descriptor could as well be on a lookalike.
       // The run may neither refuse nor keep quiet, so it warns and waits.
       h.processes = {Run(), Parent({Holds(5, kExclusive, kDirectory, false)}), Init()};
     },
     Then::kWaited,
     "vokgen: cannot tell whether process 4200, which started this run, holds the lock: "
     "a "
     "descriptor of it that shows the lock cannot be looked at\n",
     ""},
    {"a nested pid namespace hides the callers",
     [](FakeHost& h) {
       h.nested = true;
       // The run's parent is already pid 1, and both processes can be read and hold nothing. What
       // is left unknown lies above pid 1, where this namespace cannot look.
       h.processes = {{4242, 1, true, {}}, {1, 0, true, {}}};
     },
     Then::kWaited,
     "vokgen: cannot tell whether a process that started this run holds the lock: this "
     "run's pid namespace hides the processes above its first\n",
     ""},
    {"a nested pid namespace where a process it shows made and holds the lock",
     [](FakeHost& h) {
       h.nested = true;
       h.processes = {{4242, 1, true, {}}, {1, 0, true, {}}, {77, 1, true, {}}};
       // A maker that the namespace shows accounts for the lock, so the warning of the row before
       // is not wanted.
       h.lockList = {"1: FLOCK  ADVISORY  WRITE 77 fe:00:247066 0 EOF"};
     },
     Then::kWaited, "", ""},
    {"a nested pid namespace, the caller's descriptors unreadable: one line, not two",
     [](FakeHost& h) {
       h.nested = true;
       h.processes = {{4242, 4200, true, {}}, {4200, 1, false, {}}, {1, 0, true, {}}};
     },
     Then::kWaited,
     "vokgen: cannot tell whether process 4200, which started this run, holds the lock: "
     "its descriptors cannot be read (another user's?)\n",
     ""},
    {"more makers than the run keeps, an unreadable grandparent among the last",
     [](FakeHost& h) {
       h.processes = {Run(), Parent(), Grandparent({}, false), Init()};
       // Pids 5000 to 5079 fill the list before 4100 comes as the 81st maker. Shared locks are
       // used because many can be held at once. The warning must still name 4100.
       for (int k = 0; k < 80; ++k) {
         h.lockList.push_back("1: FLOCK  ADVISORY  READ " + std::to_string(5000 + k) +
                              " fe:00:247066 0 EOF");
       }
       h.lockList.push_back("2: FLOCK  ADVISORY  READ 4100 fe:00:247066 0 EOF");
     },
     Then::kWaited,
     "vokgen: cannot tell whether process 4100, which started this run, holds the lock: "
     "its descriptors cannot be read (another user's?)\n",
     ""},
    {"numbers the kernel would not confirm, and no holder found with them",
     [](FakeHost& h) {
       h.processes = {Run(), Parent(), Init()};
       // The search compares lock lines with these numbers, so finding no holder proves nothing
       // while they are unconfirmed.
       h.numbersConfirmed = false;
     },
     Then::kWaited,
     "vokgen: cannot tell whether a process that started this run holds the lock: the "
     "kernel would not show how its lock list names this directory\n",
     ""},
    {"a nested pid namespace whose first process holds it",
     [](FakeHost& h) {
       h.nested = true;
       // The namespace still hides what is above pid 1, but a holder has been found, so the run
       // refuses and prints no warning.
       h.processes = {{4242, 1, true, {}}, {1, 0, true, {Holds(4, kExclusive)}}};
     },
     Then::kRefused, "",
     "locking the current directory: process 1, this run or one that started it, holds "
     "its lock: the run would wait for itself forever"},
    {"the first pid namespace: the end of the chain hides nothing",
     [](FakeHost& h) {
       h.processes = {Run(), Parent(), Init()};
     },
     Then::kWaited, "", ""},
    {"a system that cannot tell who holds a lock (Windows, the BSDs)",
     [](FakeHost& h) { h.searchOffered = false; }, Then::kWaited, "", ""},
    {"the wait finds that the filesystem has no lock after all",
     [](FakeHost& h) {
       h.processes = {Run(), Parent(), Init()};
       // The wait itself returns 0 and reports that there is no lock, so the waiting line has
       // already been printed when the run goes on without one.
       h.noLockAtWait = true;
     },
     Then::kNoLock, "", ""},
};

// Each row a test of its own, shown by what it is.
void PrintTo(const Row& row, std::ostream* out) { *out << row.what; }

class DirectoryLockTest : public testing::TestWithParam<Row> {};

TEST_P(DirectoryLockTest, DecisionsFollowWhatTheSystemShows) {
  {
    const Row& row = GetParam();
    // The world is a global shared by the tests of this program, so it is cleared before the row
    // sets its part.
    ResetFakeWorld();
    ExplainStop({""});
    FakeHost& host = FakeWorld();
    row.world(host);
    const int code = LockWorkingDirectory();
    char words[kErrorWordsSize];
    // The words are asked for with code 35 whatever the run returned, so that rows without a
    // refusal can check that no holder is named. The string is built after the call has filled the
    // buffer.
    const std::string stopWords(words, FormatErrorWords(35, kLockDirectory, words));
    // A wait is announced before the search, whatever the search says.
    const bool announced = row.then == Then::kWaited || row.then == Then::kRefused ||
                           (row.then == Then::kNoLock && host.noLockAtWait);
    const std::string errors = (announced ? std::string(kWaiting) : "") + row.errors;
    // The whole text is compared, so a second warning or a missing waiting line fails the row.
    EXPECT_EQ(host.errors, errors);
    if (*row.refusal != '\0') {
      EXPECT_EQ(stopWords, std::string("vokgen: ") + row.refusal + "\n");
    } else {
      EXPECT_EQ(stopWords.find("this run or one that started it"), std::string::npos)
          << stopWords;
    }
    switch (row.then) {
      case Then::kTaken:
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(host.waited);
        EXPECT_FALSE(host.left);
        break;
      case Then::kOwn:
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(host.waited);
        // The lock stays with the inherited descriptor, so the run gives up the handle it opened
        // for itself.
        EXPECT_TRUE(host.left);
        break;
      case Then::kWaited:
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(host.waited);
        EXPECT_FALSE(host.left);
        break;
      case Then::kRefused:
        EXPECT_EQ(code, 35);
        EXPECT_FALSE(host.waited);
        break;
      case Then::kNoLock:
        EXPECT_EQ(code, 0);
        // A handle opened before the lock proved missing must be left; if opening already found
        // none, there is nothing to leave. The wait is not checked, as one of these rows waits and
        // the others do not.
        EXPECT_EQ(host.left, !host.noLockAtOpen);
        break;
    }
  }
}

// The tests are numbered by their place in kRows, so a row put in the middle renumbers those after
// it.
INSTANTIATE_TEST_SUITE_P(EveryWorld, DirectoryLockTest, testing::ValuesIn(kRows));

}  // namespace
