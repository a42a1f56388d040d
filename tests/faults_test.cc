// Every file step of the real program made to fail: by real faults where
// they can be had (a small or read-only filesystem), otherwise injected
// from outside the unmodified binary with fiu-run. Each run checks the one
// error line, the exit status, and what was left on disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/case_digests.h"
#include "tests/same_bytes.h"
#include "tests/test_support.h"

namespace {

// The start of a shell command that, run as the first process of a new pid
// namespace in a mount namespace of its own (made with its propagation
// unchanged), gives the namespace a /proc of its own: mounted over a
// private copy of the /proc mount, so that it works where / is no mount
// point (a plain chroot) and shows nowhere else.
constexpr char kOwnProc[] = "mount --make-private /proc && mount -t proc proc /proc && ";

// What a failed run may leave of a file.
enum class Left {
  kAbsent,    // never created, or deleted as it should be
  kEmpty,     // created, nothing reached the disk
  kComplete,  // byte for byte the file of a good run
  kPrefix,    // a proper, non-empty start of that file
  kPresent,   // there, contents not checked (the scratch file)
  kNotGood,   // there, and not the file of a good run
};

struct Leftovers {
  Left vok9;
  Left vok10;
  Left vok11;
  Left scratch;
};

// The bytes a good run writes, made once and checked against the digests.
class Reference {
 public:
  static const Reference& Get() {
    static const Reference reference;
    return reference;
  }
  const std::string& Case(const std::string& name) const { return files_.at(name); }
  // The size of a case's staged lines: its arc lines, each with its CR LF.
  std::size_t ScratchSize(const std::string& name) const {
    const std::string& bytes = files_.at(name);
    return bytes.size() - bytes.find("\r\n");
  }

 private:
  Reference() {
    const TempDir dir;
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path());
    if (run.exitStatus != 0) throw std::runtime_error("reference run failed");
    for (const char* name : {"vok9.in", "vok10.in", "vok11.in"}) {
      if (Sha256(dir.File(name)) != kDigests.at(name)) {
        throw std::runtime_error(std::string("reference run wrote a different ") + name);
      }
      files_[name] = ReadFile(dir.File(name));
    }
  }
  std::map<std::string, std::string> files_;
};

void ExpectLeft(const TempDir& dir, const std::string& name, Left left) {
  SCOPED_TRACE(name);
  const std::string path = dir.File(name);
  if (left == Left::kAbsent) {
    EXPECT_FALSE(Exists(path));
    return;
  }
  ASSERT_TRUE(Exists(path));
  if (left == Left::kPresent) return;
  const std::string bytes = ReadFile(path);
  const std::string& good = Reference::Get().Case(name);
  switch (left) {
    case Left::kEmpty:
      EXPECT_EQ(bytes.size(), 0U);
      break;
    case Left::kComplete:
      EXPECT_TRUE(SameBytes(bytes, good)) << "differs from a good run";
      break;
    case Left::kNotGood:
      EXPECT_FALSE(bytes == good) << "the file of a good run, from a failed one";
      break;
    case Left::kPrefix:
      EXPECT_GT(bytes.size(), 0U);
      EXPECT_LT(bytes.size(), good.size());
      EXPECT_TRUE(SameBytes(bytes, good.substr(0, bytes.size())))
          << "not a start of a good run";
      break;
    default:
      break;
  }
}

void ExpectLeftovers(const TempDir& dir, const Leftovers& left) {
  ExpectLeft(dir, "vok9.in", left.vok9);
  ExpectLeft(dir, "vok10.in", left.vok10);
  ExpectLeft(dir, "vok11.in", left.vok11);
  ExpectLeft(dir, "tmp.tmp", left.scratch);
}

// The routines whose frames tell one step's system call from another's.
const char kCloseCaseFile[] = "_Z13CloseCaseFilev";
const char kCreateFreshTextFile[] = "_Z19CreateFreshTextFileR8TextFilePKc";
const char kCloseOutputFile[] = "_Z15CloseOutputFileR8TextFile";
const char kHandOverBlock[] = "_Z13HandOverBlockR8TextFile";
const char kOpenInputFile[] = "_Z13OpenInputFileR8TextFilePKc";
const char kCloseInputFile[] = "_Z14CloseInputFileR8TextFile";
const char kRemoveFile[] = "_Z10RemoveFilePKc";
const char kReleasePin[] = "_Z10ReleasePinR7FilePin";
const char kLockWorkingDirectory[] = "_Z20LockWorkingDirectoryv";
const char kOpenStandardDescriptors[] = "_Z23OpenStandardDescriptorsv";

struct InjectedFault {
  const char* what;
  const char* point;    // fiu failure point
  const char* routine;  // fail only inside this routine; nullptr: the first call
  int errnoValue;       // what the failing call sets errno to
  const char* line;     // the expected error line, without its CR LF
  int exitStatus;
  Leftovers left;
};

constexpr Left kAbsent = Left::kAbsent;
constexpr Left kEmpty = Left::kEmpty;
constexpr Left kComplete = Left::kComplete;
constexpr Left kPrefix = Left::kPrefix;
constexpr Left kPresent = Left::kPresent;
constexpr Left kNotGood = Left::kNotGood;

// clang-format off: one fault a row reads better than one field a line.
const InjectedFault kInjectedFaults[] = {
    {"create a case file",
     "posix/io/oc/open",
     nullptr,
     13,
     "Runtime error 013 at 0001:0001.",
     13,
     {kAbsent, kAbsent, kAbsent, kAbsent}},
    {"remove an old scratch file",
     "posix/io/dir/unlink",
     nullptr,
     1,
     "Runtime error 001 at 0002:0001.",
     1,
     {kEmpty, kAbsent, kAbsent, kAbsent}},
    {"create the scratch file",
     "posix/io/oc/open",
     kCreateFreshTextFile,
     24,
     "Runtime error 024 at 0002:0001.",
     24,
     {kEmpty, kAbsent, kAbsent, kAbsent}},
    {"stage an arc",
     "posix/io/rw/write",
     kHandOverBlock,
     5,
     "Runtime error 005 at 0002:0004.",
     5,
     {kEmpty, kAbsent, kAbsent, kPresent}},
    {"stage an arc, disk full",
     "posix/io/rw/write",
     kHandOverBlock,
     28,
     "Runtime error 101 at 0002:0004.",
     101,
     {kEmpty, kAbsent, kAbsent, kPresent}},
    {"stage an arc, quota full",
     "posix/io/rw/write",
     kHandOverBlock,
     122,
     "Runtime error 101 at 0002:0004.",
     101,
     {kEmpty, kAbsent, kAbsent, kPresent}},
    // A write that stores part of a block is continued with the rest.
    {"stage an arc, short write",
     "posix/io/rw/write/reduce",
     kHandOverBlock,
     0,
     "",
     0,
     {kComplete, kComplete, kComplete, kAbsent}},
    {"close the staged scratch file",
     "posix/io/oc/close",
     nullptr,
     5,
     "Runtime error 005 at 0002:0005.",
     5,
     {kEmpty, kAbsent, kAbsent, kPresent}},
    {"last staging block, disk full",
     "posix/io/rw/write",
     kCloseOutputFile,
     28,
     "Runtime error 101 at 0002:0005.",
     101,
     {kEmpty, kAbsent, kAbsent, kPresent}},
    {"open the scratch file for reading",
     "posix/io/oc/open",
     kOpenInputFile,
     23,
     "Runtime error 023 at 0002:0006.",
     23,
     {kEmpty, kAbsent, kAbsent, kPresent}},
    {"read a staged line",
     "posix/io/rw/read",
     nullptr,
     5,
     "Runtime error 005 at 0002:0008.",
     5,
     {kEmpty, kAbsent, kAbsent, kPresent}},
    {"close the read scratch file",
     "posix/io/oc/close",
     kCloseInputFile,
     9,
     "Runtime error 009 at 0002:000B.",
     9,
     {kPrefix, kAbsent, kAbsent, kPresent}},
    {"delete the scratch file",
     "posix/io/dir/unlink",
     kRemoveFile,
     16,
     "Runtime error 016 at 0002:000C.",
     16,
     {kPrefix, kAbsent, kAbsent, kPresent}},
    {"close a case file",
     "posix/io/oc/close",
     kCloseCaseFile,
     5,
     "Runtime error 005 at 0001:0002.",
     5,
     {kComplete, kAbsent, kAbsent, kAbsent}},
    // A real full disk cannot strike here: deleting the scratch file has just
    // freed more room than the last block of the case file needs.
    {"last case block, disk full",
     "posix/io/rw/write",
     kCloseCaseFile,
     28,
     "Runtime error 101 at 0001:0002.",
     101,
     {kPrefix, kAbsent, kAbsent, kAbsent}},
    {"last case block, short write",
     "posix/io/rw/write/reduce",
     kCloseCaseFile,
     0,
     "",
     0,
     {kComplete, kComplete, kComplete, kAbsent}},
    // The pin on the staged file is let go once the file read back has
    // been checked against it.
    {"let go of the staged file",
     "posix/io/oc/close",
     kReleasePin,
     5,
     "Runtime error 005 at 0002:000D.",
     5,
     {kEmpty, kAbsent, kAbsent, kPresent}},
    // Opening the directory for its lock fails for a reason other than
    // read permission.
    {"open the directory to lock it",
     "posix/io/oc/open",
     kLockWorkingDirectory,
     5,
     "Runtime error 005 at 0001:0004.",
     5,
     {kAbsent, kAbsent, kAbsent, kAbsent}},
    {"open the directory to lock it, no memory",
     "posix/io/oc/open",
     kLockWorkingDirectory,
     12,
     "Runtime error 012 at 0001:0004.",
     12,
     {kAbsent, kAbsent, kAbsent, kAbsent}},
    // An error number that does not fit in an exit status. (fiu cannot make
    // one of 0: it picks an error of its own then.)
    {"error number above 255",
     "posix/io/oc/close",
     kCloseInputFile,
     300,
     "Runtime error 255 at 0002:000B.",
     255,
     {kPrefix, kAbsent, kAbsent, kPresent}},
};
// clang-format on

std::string FiuCommand(const InjectedFault& fault) {
  std::string command = fault.routine != nullptr ? "enable_stack_by_name" : "enable";
  command += std::string(" name=") + fault.point;
  if (fault.routine != nullptr) command += std::string(",func_name=") + fault.routine;
  command += ",failinfo=" + std::to_string(fault.errnoValue);
  // A fault in a routine strikes once, as a real one does: the error line
  // that follows may be written from the same routine (CloseCaseFile stops
  // the run itself) and must still get out.
  if (fault.routine != nullptr && fault.errnoValue != 0) command += ",onetime";
  return command;
}

ProgramRun RunWithFault(const std::string& dir, const std::string& command,
                        const RunOptions& options = {}) {
  return RunProgram({"fiu-run", "-x", "-f", "", "-c", command, VOKGEN_PATH}, dir,
                    options);
}

void PrintTo(const InjectedFault& fault, std::ostream* out) { *out << fault.what; }

// Why nothing can be preloaded into the program here, or "" when it can.
std::string WhyNoPreload() {
#ifdef VOKGEN_UNDER_ASAN
  return "a preloaded library and AddressSanitizer cannot share a process; "
         "the plain, Clang and UBSan builds run these";
#else
  return "";
#endif
}

// The setting that preloads the test shim.
std::string PreloadShim() { return PreloadSetting(VOKGEN_SHIM_PATH); }

// Why the injected faults cannot run here, or "" when they can.
std::string WhyFiuCannotRun() {
  if (std::string why = WhyNoPreload(); !why.empty()) return why;
  return OnPath("fiu-run") ? "" : "fiu-run not installed (Debian: fiu-utils)";
}

class InjectedFaultTest : public ::testing::TestWithParam<InjectedFault> {
 protected:
  void SetUp() override {
    if (const std::string why = WhyFiuCannotRun(); !why.empty()) GTEST_SKIP() << why;
  }
};

TEST_P(InjectedFaultTest, StopsAtTheStepWithItsCode) {
  const InjectedFault& fault = GetParam();
  const TempDir dir;
  const ProgramRun run = RunWithFault(dir.path(), FiuCommand(fault));
  EXPECT_EQ(run.output, *fault.line == '\0' ? "" : std::string(fault.line) + "\r\n");
  EXPECT_EQ(run.exitStatus, fault.exitStatus);
  ExpectLeftovers(dir, fault.left);
}

std::string FaultName(const testing::TestParamInfo<InjectedFault>& info) {
  std::string name;
  for (const char* p = info.param.what; *p != '\0'; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, InjectedFaultTest, testing::ValuesIn(kInjectedFaults),
                         FaultName);

class FaultTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// The faults that need root: small filesystems of their own, or a run as
// another user.
class RootFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root, to mount a tmpfs or run as another user";
  }
};

// The faults injected with fiu-run.
class FiuFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    if (const std::string why = WhyFiuCannotRun(); !why.empty()) GTEST_SKIP() << why;
  }
};

// When even the error line cannot be written (standard output on a full
// device here), the exit status alone tells what happened.
// The line in words still gives the failed step's own cause, not that of
// the failed write of the error line.
TEST_F(FaultTest, UnwritableErrorLineStillSetsTheStatus) {
  ASSERT_EQ(mkdir(dir_.File("vok10.in").c_str(), 0755), 0);
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  const ProgramRun run = RunProgram({"sh", "-c", "exec \"$0\" >/dev/full", VOKGEN_PATH},
                                    dir_.path(), options);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitStatus, 21);
  EXPECT_EQ(ReadFile(aside.File("errors")),
            "vokgen: creating vok10.in: Is a directory\n");
  ExpectLeftovers(dir_, {kComplete, kPresent, kAbsent, kAbsent});
}

// Reads that return less than asked are not ends of file.
TEST_F(FiuFaultTest, ShortReadsChangeNothing) {
  const ProgramRun run = RunWithFault(
      dir_.path(), "enable_random name=posix/io/rw/read/reduce,probability=0.5");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitStatus, 0);
  ExpectLeftovers(dir_, {kComplete, kComplete, kComplete, kAbsent});
}

// A case file the run finds empty is written as it is, with no truncation:
// with every truncation failing, a run in a fresh directory ends well,
// while one over an earlier run's files stops at the first, which keeps
// its bytes; the scratch file is still deleted after each case.
TEST_F(FiuFaultTest, EmptyCaseFilesAreNotTruncated) {
  // On FUSE a size proves nothing, and every case file is truncated.
  if (OnFuse(dir_.path())) GTEST_SKIP() << "TMPDIR is on FUSE, where it is truncated";
  const std::string failTruncation = "enable name=posix/io/rw/ftruncate,failinfo=5";
  const ProgramRun fresh = RunWithFault(dir_.path(), failTruncation);
  EXPECT_EQ(fresh.output, "");
  EXPECT_EQ(fresh.exitStatus, 0);
  ExpectLeftovers(dir_, {kComplete, kComplete, kComplete, kAbsent});
  const std::string before = ReadFile(dir_.File("vok9.in"));
  const ProgramRun over = RunWithFault(dir_.path(), failTruncation);
  EXPECT_EQ(over.output, "Runtime error 005 at 0001:0001.\r\n");
  EXPECT_EQ(over.exitStatus, 5);
  EXPECT_EQ(ReadFile(dir_.File("vok9.in")), before);
}

// A directory under each name the program creates stops it there.
TEST_F(FaultTest, DirectoryInTheWayOfEachName) {
  struct Blocked {
    const char* name;
    const char* line;
    Leftovers left;
  };
  const Blocked cases[] = {
      {"vok9.in",
       "Runtime error 021 at 0001:0001.",
       {kPresent, kAbsent, kAbsent, kAbsent}},
      {"vok10.in",
       "Runtime error 021 at 0001:0001.",
       {kComplete, kPresent, kAbsent, kAbsent}},
      {"vok11.in",
       "Runtime error 021 at 0001:0001.",
       {kComplete, kComplete, kPresent, kAbsent}},
      {"tmp.tmp",
       "Runtime error 021 at 0002:0001.",
       {kEmpty, kAbsent, kAbsent, kPresent}},
  };
  for (const Blocked& blocked : cases) {
    SCOPED_TRACE(blocked.name);
    const TempDir dir;
    ASSERT_EQ(mkdir(dir.File(blocked.name).c_str(), 0755), 0);
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path());
    EXPECT_EQ(run.output, std::string(blocked.line) + "\r\n");
    EXPECT_EQ(run.exitStatus, 21);
    ExpectLeftovers(dir, blocked.left);
  }
}

// A sandbox that refuses a system call the run makes, where the call has a
// plainer form the C library's tools fall back to: the run falls back too,
// and ends well with the right files. statx refused with ENOSYS (the C
// library's stand-in then refuses the forced sync) or EPERM (older
// container profiles) gives way to a plain stat; a refused reservation,
// random source or cache advice changes nothing written.
TEST_F(FaultTest, RefusedSystemCallFallsBack) {
  struct Refusal {
    const char* call;
    const char* error;
  };
  const Refusal refusals[] = {
      {"statx", "38"},     {"statx", "1"},     {"getrandom", "38"},
      {"fallocate", "38"}, {"fadvise64", "1"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(std::string(refusal.call) + " " + refusal.error);
    const TempDir dir;
    const TempDir aside;
    RunOptions options;
    options.stderrPath = aside.File("errors");
    const ProgramRun run =
        RunProgram({VOKGEN_REFUSE_CALL_PATH, refusal.call, refusal.error, VOKGEN_PATH},
                   dir.path(), options);
    const std::string errors = ReadFile(aside.File("errors"));
    if (run.exitStatus == 125) GTEST_SKIP() << "no seccomp filter here: " << errors;
    EXPECT_EQ(run.exitStatus, 0) << errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(errors, "");
    ExpectLeftovers(dir, {kComplete, kComplete, kComplete, kAbsent});
  }
}

// A vokN.in that is a symbolic link to tmp.tmp loses its file when the
// scratch file is made anew: its bytes went to a file with no name, and
// the run must not report that case file as written.
TEST_F(FaultTest, CaseFileLinkedToTheScratchFile) {
  ASSERT_EQ(symlink("tmp.tmp", dir_.File("vok10.in").c_str()), 0);
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  const ProgramRun run = RunProgram({VOKGEN_PATH}, dir_.path(), options);
  EXPECT_EQ(run.output, "Runtime error 017 at 0001:0002.\r\n");
  EXPECT_EQ(run.exitStatus, 17);
  EXPECT_EQ(ReadFile(aside.File("errors")),
            "vokgen: closing vok10.in: it lost its name while this run wrote it, to "
            "another program or to the scratch file's creation (it led to tmp.tmp): what "
            "stands under the name vok10.in now is not what this run wrote "
            "(once the cause is gone, running vokgen again restores it)\n");
  // vok10.in is left as it was given: a link to a name that is gone.
  ExpectLeftovers(dir_, {kComplete, kPresent, kAbsent, kAbsent});
  EXPECT_EQ(ListDir(dir_.path()), (std::vector<std::string>{"vok10.in", "vok9.in"}));
}

// Why a run as user 65534 cannot work in DIR, or "" when it can: TMPDIR
// may lie below a directory only its owner may enter (a private scratch
// directory), which root passes and that user does not.
std::string WhyOtherUserCannotReach(const std::string& dir) {
  if (!OnPath("setpriv")) return "setpriv(1) not installed (Debian: util-linux)";
  const ProgramRun reach = RunProgram({"setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups", "sh", "-c", "cd \"$0\"", dir},
                                      "/");
  if (reach.exitStatus == 0) return "";
  return "user 65534 cannot reach " + dir +
         " (a directory above it is closed to others): set TMPDIR to a directory it can "
         "reach";
}

// DIR handed to user 65534, with a copy of the program in it that the user
// may run (the build tree may lie where that user cannot go, under /root,
// say): the copy's path, or "" with WHY where that user cannot reach DIR.
std::string HandToOtherUser(const TempDir& dir, std::string& why) {
  if (chown(dir.path().c_str(), 65534, 65534) != 0) {
    why = "cannot hand " + dir.path() + " to user 65534 (needs root)";
    return "";
  }
  why = WhyOtherUserCannotReach(dir.path());
  if (!why.empty()) return "";
  const std::string copy = dir.File("vokgen-copy");
  std::filesystem::copy_file(VOKGEN_PATH, copy);
  std::filesystem::permissions(copy, std::filesystem::perms(0755));
  return copy;
}

// A umask that takes the owner's read bit must not make the scratch file
// impossible to read back; as root nothing shows, so the run is another
// user's.
TEST_F(RootFaultTest, UmaskWithoutOwnerRead) {
  // On FUSE the run reads its finished files back, which this umask
  // forbids: it judges them by their size alone, and goes on.
  std::string why;
  const std::string copy = HandToOtherUser(dir_, why);
  if (copy.empty()) GTEST_SKIP() << why;
  const ProgramRun run =
      RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh",
                  "-c", "umask 0477 && exec \"$0\"", copy},
                 dir_.path());
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitStatus, 0);
  ExpectLeftovers(dir_, {kComplete, kComplete, kComplete, kAbsent});
}

// Where the holder cannot be told, the run says so once, and waits: under
// a /proc of another pid namespace (unshare -pf without --mount-proc),
// whose pid numbers are not the run's, and with no /proc at all, naming no
// process; at a process of another user, whose descriptors it may not
// read, that is its parent or, further up, the lock's maker; and in a
// nested pid namespace with a /proc of its own, whose first process ends
// what the run can see of its callers.
TEST_F(RootFaultTest, HolderThatCannotBeToldIsWaitedFor) {
  const std::string waitingLine =
      "vokgen: waiting for another run in this directory to end\n";
  if (!OnPath("unshare") || !OnPath("flock") || !OnPath("setpriv")) {
    GTEST_SKIP()
        << "unshare(1), flock(1) or setpriv(1) not installed (Debian: util-linux)";
  }
  std::string why;
  const std::string copy = HandToOtherUser(dir_, why);
  if (copy.empty()) GTEST_SKIP() << why;
  struct Caller {
    std::vector<std::string> argv;
    const char* words;
  };
  // The run is ended by a timeout below the lock's holder, so that it is
  // gone before the lock is let go: a run that got the lock then would
  // rightly go on and write its files. A namespace's /proc is made on a
  // private copy of /proc, so that it works where / is no mount point (a
  // plain chroot) and shows nowhere else.
  const Caller callers[] = {
      {{"unshare", "-p", "-f", "flock", "-o", ".", "timeout", "100", copy},
       "vokgen: cannot tell whether a process that started this run holds the lock: "
       "/proc is not of this run's pid namespace\n"},
      {{"flock", "-o", ".", "timeout", "100", "setpriv", "--reuid=65534", "--regid=65534",
        "--clear-groups", copy},
       ", which started this run, holds the lock: its descriptors cannot be read "
       "(another user's?)\n"},
      {{"flock", "-o", ".", "runuser", "-u", "nobody", "--", "sh", "-c",
        "exec timeout 100 \"$0\"", copy},
       ", which started this run, holds the lock: its descriptors cannot be read "
       "(another user's?)\n"},
      {{"flock", "-o", ".", "unshare", "-p", "-f", "-m", "--propagation", "unchanged",
        "sh", "-c", std::string(kOwnProc) + "exec timeout 100 \"$0\"", copy},
       "vokgen: cannot tell whether a process that started this run holds the lock: "
       "this run's pid namespace hides the processes above its first\n"},
      {{"flock", "-o", ".", "unshare", "-m", "--propagation", "unchanged", "sh", "-c",
        "mount --make-private /proc && mount -t tmpfs vokgen-test /proc && "
        "exec timeout 100 \"$0\"",
        copy},
       "vokgen: cannot tell whether a process that started this run holds the lock: "
       "there is no /proc to look in\n"},
      // The lock handed down, as the README shows it, where no /proc shows
      // that the run's own descriptor holds it.
      {{"flock", ".", "unshare", "-m", "--propagation", "unchanged", "sh", "-c",
        "mount --make-private /proc && mount -t tmpfs vokgen-test /proc && "
        "exec timeout 100 \"$0\"",
        copy},
       "vokgen: cannot tell whether a process that started this run holds the lock: "
       "there is no /proc to look in\n"},
  };
  for (const Caller& caller : callers) {
    SCOPED_TRACE(caller.argv[0]);
    const TempDir aside;
    RunOptions options;
    options.stderrPath = aside.File("errors");
    // Ended once it waits on the lock, by its timeout as if that had run
    // out; the timeout itself only guards against a hang.
    RunningProgram waiting(caller.argv, dir_.path(), options);
    const int blocked = BlockedDescendant(waiting.pid(), "vokgen-copy");
    EXPECT_NE(blocked, 0) << "it never waited: " << ReadFile(aside.File("errors"));
    TimeOutAbove(waiting.pid(), blocked);
    const ProgramRun run = waiting.Finish();
    // Without /proc a sanitizer's runtime says so too, in lines of its own.
    std::string errors;
    std::istringstream lines(ReadFile(aside.File("errors")));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("==", 0) != 0) errors += line + "\n";
    }
    // In a chroot, whose root is no mount point, unshare cannot make a
    // namespace's /proc.
    if (run.exitStatus != 124 && errors.find("unshare: ") != std::string::npos) {
      std::cout << "not tried here: " << errors;
      continue;
    }
    EXPECT_EQ(run.exitStatus, 124) << "it waited until the timeout: " << errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(errors.rfind(waitingLine + "vokgen: cannot tell whether ", 0), 0U)
        << errors;
    EXPECT_NE(errors.find(caller.words), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2)
        << "one line of it: " << errors;
    EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"vokgen-copy"});
  }
}

// Two runs in one container (a pid namespace with its own /proc): the
// second waits for the first, a sibling whose lock the kernel shows it,
// and says only that it waits.
TEST_F(RootFaultTest, SiblingInAContainerIsWaitedForQuietly) {
  if (!OnPath("unshare") || !OnPath("flock")) {
    GTEST_SKIP() << "unshare(1) or flock(1) not installed (Debian: util-linux)";
  }
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  // The sibling holds the lock until the run waits on it, as the
  // namespace's own list of locks shows (it lists only the namespace's).
  const ProgramRun run = RunProgram(
      {"timeout", "100", "unshare", "-p", "-f", "-m", "--propagation", "unchanged", "sh",
       "-c",
       std::string(kOwnProc) +
           "flock . sh -c 'until grep -q \" -> \" /proc/locks; do sleep 0.01; done' & "
           "until ! flock -n . true; do sleep 0.01; done; exec \"$0\"",
       VOKGEN_PATH},
      dir_.path(), options);
  const std::string errors = ReadFile(aside.File("errors"));
  if (run.exitStatus != 0 && errors.find("unshare: ") != std::string::npos) {
    GTEST_SKIP() << "no pid namespace with its own /proc here: " << errors;
  }
  EXPECT_EQ(run.exitStatus, 0) << errors;
  EXPECT_EQ(errors, "vokgen: waiting for another run in this directory to end\n");
  ExpectLeftovers(dir_, {kComplete, kComplete, kComplete, kAbsent});
}

// A nested pid namespace on its parent's /proc, where the run's pid is the
// same inside and out and its parent's pid inside is the outside pid of a
// process that holds the lock and started nothing of the run: /proc is not
// the run's own (its NSpid line says so), so the run cannot tell who holds
// the lock, and waits; a pid that merely matched would have taken that
// process for its parent and stopped with 35.
TEST_F(RootFaultTest, PidCoincidenceIsNoProofOfOwnProc) {
  if (!OnPath("flock") || !OnPath("timeout")) {
    GTEST_SKIP()
        << "flock(1) or timeout(1) not installed (Debian: util-linux, coreutils)";
  }
  // Its output elsewhere, so that reading the holder's to its end waits
  // for nothing.
  RunningProgram holder(
      {"sh", "-c", "exec flock \"$0\" sleep 600 >/dev/null 2>&1", dir_.path()}, "/", {});
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!LockedByAnother(dir_.path())) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "flock never took the lock";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string parent = std::to_string(holder.pid());
  std::string errors;
  ProgramRun run{};
  // A pid free outside, for the run inside and out; another process may
  // take it meanwhile, and the next is tried.
  // On a busy machine the pids just past the last are soon taken: the
  // tries spread far past it, within the system's room for pids.
  const long pidMax = std::atol(ReadFile("/proc/sys/kernel/pid_max").c_str());
  long pid = std::atol(ReadFile("/proc/sys/kernel/ns_last_pid").c_str()) + 3000;
  for (int tries = 0; tries < 200; ++tries, pid += 997) {
    if (pid >= pidMax) pid = 3000 + pid % 997;
    if (Exists("/proc/" + std::to_string(pid))) continue;
    const TempDir aside;
    RunOptions options;
    options.stderrPath = aside.File("errors");
    // Ended once it waits on the lock; the timeout only guards against a
    // hang.
    RunningProgram waiting({"timeout", "100", VOKGEN_PID_COINCIDENCE_PATH, parent,
                            std::to_string(pid), VOKGEN_PATH},
                           dir_.path(), options);
    const int blocked = BlockedDescendant(waiting.pid(), ProgramName(VOKGEN_PATH));
    if (blocked != 0) TimeOutAbove(waiting.pid(), blocked);
    run = waiting.Finish();
    errors = ReadFile(aside.File("errors"));
    if (run.exitStatus != 125) break;
  }
  if (OnPath("pkill")) RunProgram({"pkill", "-P", std::to_string(holder.pid())}, "/");
  kill(holder.pid(), SIGTERM);
  holder.Finish();
  if (run.exitStatus == 125 && errors.find("vokgen: ") == std::string::npos) {
    GTEST_SKIP() << "no nested pid namespace with pids of its choosing here: " << errors;
  }
  EXPECT_EQ(run.exitStatus, 124) << "it waited until the timeout: " << errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(errors,
            "vokgen: waiting for another run in this directory to end\n"
            "vokgen: cannot tell whether a process that started this run holds the lock: "
            "/proc is not of this run's pid namespace\n");
}

// With standard error closed, and no descriptor taken for the lock (a
// directory the run may write but not read gives none), the first file the
// run opens would take standard error's place: the closed descriptor is
// put on /dev/null first, and a stop's words never land in a case file.
TEST_F(RootFaultTest, ClosedStandardErrorTakesNoCaseFilesPlace) {
  if (!OnPath("setpriv")) GTEST_SKIP() << "setpriv(1) not installed (Debian: util-linux)";
  std::string why;
  const std::string copy = HandToOtherUser(dir_, why);
  if (copy.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(mkdir(dir_.File("tmp.tmp").c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0333), 0);
  RunOptions options;
  options.closeStderr = true;
  const ProgramRun run =
      RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", copy},
                 dir_.path(), options);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  EXPECT_EQ(run.output, "Runtime error 021 at 0002:0001.\r\n");
  EXPECT_EQ(run.exitStatus, 21);
  EXPECT_EQ(ReadFile(dir_.File("vok9.in")), "");
}

// The stop's two lines come in their order: the line of the code on
// standard output first, then the words on standard error.
TEST_F(FaultTest, StopSaysItsCodeLineBeforeItsWords) {
  ASSERT_EQ(mkdir(dir_.File("tmp.tmp").c_str(), 0755), 0);
  const ProgramRun run =
      RunProgram({"sh", "-c", "exec \"$0\" 2>&1", VOKGEN_PATH}, dir_.path());
  EXPECT_EQ(run.exitStatus, 21);
  EXPECT_EQ(
      run.output,
      "Runtime error 021 at 0002:0001.\r\nvokgen: creating tmp.tmp: Is a directory "
      "(vok9.in is left empty; once the cause is gone, running vokgen again restores "
      "it)\n");
}

// A run that has entered the mount namespace of a container alone (as
// `nsenter -m` does) sees the container's /proc, in which it has no pid:
// /proc/self leads nowhere there. That /proc is another pid namespace's,
// not missing, and the run says so as it waits.
TEST_F(RootFaultTest, ProcOfAnotherPidNamespaceIsNoMissingProc) {
  if (!OnPath("unshare") || !OnPath("nsenter") || !OnPath("flock")) {
    GTEST_SKIP()
        << "unshare(1), nsenter(1) or flock(1) not installed (Debian: util-linux)";
  }
#ifdef VOKGEN_UNDER_ASAN
  GTEST_SKIP() << "AddressSanitizer's runtime needs a /proc of its own process";
#endif
  const RunningProgram container(
      {"unshare", "-p", "-f", "-m", "--propagation", "unchanged", "sh", "-c",
       std::string(kOwnProc) + "exec sleep 600"},
      "/", {});
  std::vector<int> sleeping;
  for (int tries = 0; tries < 9000 && sleeping.empty(); ++tries) {
    // The sleep once its /proc is mounted: it is exec'd only then.
    sleeping = DescendantsNamed(container.pid(), "sleep");
    if (sleeping.empty()) usleep(10000);
  }
  if (sleeping.empty()) GTEST_SKIP() << "no pid namespace with its own /proc here";
  // The container's first process ends it, and its output with it, however
  // the test ends.
  const struct EndContainer {
    int first;
    ~EndContainer() { kill(first, SIGKILL); }
  } end{sleeping[0]};
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  RunningProgram waiting(
      // Into its mount namespace alone, at its root (a chroot's, where the
      // suite runs in one) and in the test's directory.
      {"flock", "-o", ".", "nsenter", "-t", std::to_string(sleeping[0]), "-m", "-r",
       "--wd=" + dir_.path(), "timeout", "100", VOKGEN_PATH},
      dir_.path(), options);
  const int blocked = BlockedDescendant(waiting.pid(), ProgramName(VOKGEN_PATH));
  EXPECT_NE(blocked, 0) << ReadFile(aside.File("errors"));
  TimeOutAbove(waiting.pid(), blocked);
  const ProgramRun run = waiting.Finish();
  EXPECT_EQ(run.exitStatus, 124);
  EXPECT_EQ(ReadFile(aside.File("errors")),
            "vokgen: waiting for another run in this directory to end\n"
            "vokgen: cannot tell whether a process that started this run holds the lock: "
            "/proc is not of this run's pid namespace\n");
}

// In a pid namespace the run's caller may be pid 1 itself; a lock it holds
// through its own descriptor is found there too, and the run stops rather
// than wait for it forever.
TEST_F(RootFaultTest, LockHeldByPidOneOfItsNamespace) {
  if (!OnPath("unshare") || !OnPath("flock")) {
    GTEST_SKIP() << "unshare(1) or flock(1) not installed (Debian: util-linux)";
  }
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  const ProgramRun run = RunProgram(
      {"timeout", "100", "unshare", "-p", "-f", "-m", "--propagation", "unchanged", "sh",
       "-c", std::string(kOwnProc) + "exec 9<.; flock 9; \"$0\" 9<&-", VOKGEN_PATH},
      dir_.path(), options);
  const std::string errors = ReadFile(aside.File("errors"));
  if (run.exitStatus != 35 && errors.rfind("unshare: ", 0) == 0) {
    GTEST_SKIP() << "no pid namespace with its own /proc here: " << errors;
  }
  EXPECT_EQ(run.exitStatus, 35);
  EXPECT_EQ(run.output, "Runtime error 035 at 0001:0004.\r\n");
  EXPECT_NE(
      ReadFile(aside.File("errors")).find("locking the current directory: process 1,"),
      std::string::npos)
      << ReadFile(aside.File("errors"));
  ExpectLeftovers(dir_, {kAbsent, kAbsent, kAbsent, kAbsent});
}

TEST_F(RootFaultTest, ReadOnlyDirectory) {
  const Mount disk(dir_.path(), true, "size=1m");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const ProgramRun run = RunProgram({VOKGEN_PATH}, dir_.path());
  EXPECT_EQ(run.output, "Runtime error 030 at 0001:0001.\r\n");
  EXPECT_EQ(run.exitStatus, 30);
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{});
}

struct FullDisk {
  const char* what;
  // Room on the disk, from the sizes of a good run's files.
  std::size_t (*room)(const Reference&);
  const char* line;
  Leftovers left;
};

const FullDisk kFullDisks[] = {
    {"while staging case 10",
     [](const Reference& r) {
       return r.Case("vok9.in").size() + r.ScratchSize("vok10.in") / 2;
     },
     "Runtime error 101 at 0002:0004.",
     {kComplete, kEmpty, kAbsent, kPresent}},
    {"while copying case 9 back",
     [](const Reference& r) {
       return r.ScratchSize("vok9.in") + r.Case("vok9.in").size() / 2;
     },
     "Runtime error 101 at 0002:0009.",
     {kPrefix, kAbsent, kAbsent, kPresent}},
    {"while copying case 11 back",
     [](const Reference& r) {
       return r.Case("vok9.in").size() + r.Case("vok10.in").size() +
              r.ScratchSize("vok11.in") + r.Case("vok11.in").size() / 2;
     },
     "Runtime error 101 at 0002:0009.",
     {kComplete, kComplete, kPrefix, kPresent}},
};

TEST_F(RootFaultTest, FullDisk) {
  const Reference& reference = Reference::Get();
  for (const FullDisk& full : kFullDisks) {
    SCOPED_TRACE(full.what);
    const TempDir dir;
    const Mount disk(dir.path(), false, "size=" + std::to_string(full.room(reference)));
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path());
    EXPECT_EQ(run.output, std::string(full.line) + "\r\n");
    EXPECT_EQ(run.exitStatus, 101);
    ExpectLeftovers(dir, full.left);
  }
}

// A disk that fills within the case file's first block stores part of it
// before the write fails: the file is not empty, and the words say it is
// left incomplete, as a reader finds it.
TEST_F(RootFaultTest, DiskFullWithinTheFirstBlockLeavesAnIncompleteFile) {
  const Reference& reference = Reference::Get();
  const TempDir dir;
  const Mount disk(dir.path(), false,
                   "size=" + std::to_string(reference.ScratchSize("vok9.in") + 40960));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path(), options);
  EXPECT_EQ(run.output, "Runtime error 101 at 0002:0009.\r\n");
  EXPECT_EQ(run.exitStatus, 101);
  ASSERT_GT(ReadFile(dir.File("vok9.in")).size(), 0U)
      << "nothing of the block was stored";
  EXPECT_EQ(
      ReadFile(aside.File("errors")),
      "vokgen: writing vok9.in: No space left on device (vok9.in is left incomplete; "
      "once the cause is gone, running vokgen again restores it)\n");
}

// Full disks of many sizes: every stop is a full-disk stop at a step that
// hands a block over, the files before it are whole, the one it stopped in
// holds a start of its bytes, and none after it was made.
TEST_F(RootFaultTest, FullDiskSweep) {
  const Reference& reference = Reference::Get();
  const std::vector<std::string> names = {"vok9.in", "vok10.in", "vok11.in"};
  std::size_t total = reference.ScratchSize("vok11.in");
  for (const std::string& name : names) total += reference.Case(name).size();
  const std::vector<std::string> blockSteps = {"0002:0004", "0002:0005", "0002:0009",
                                               "0001:0002"};
  std::set<std::string> seen;
  const int kSizes = 61;
  for (int i = 1; i <= kSizes; ++i) {
    const std::size_t room = total * static_cast<std::size_t>(i) / kSizes / 4096 * 4096;
    SCOPED_TRACE(room);
    const TempDir dir;
    const Mount disk(dir.path(), false, "size=" + std::to_string(room));
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path());
    if (run.exitStatus == 0) {
      ExpectLeftovers(dir, {kComplete, kComplete, kComplete, kAbsent});
      continue;
    }
    EXPECT_EQ(run.exitStatus, 101);
    ASSERT_EQ(run.output.size(), 33U) << run.output;
    EXPECT_EQ(run.output.substr(0, 21), "Runtime error 101 at ");
    const std::string step = run.output.substr(21, 9);
    EXPECT_NE(std::find(blockSteps.begin(), blockSteps.end(), step), blockSteps.end())
        << step;
    seen.insert(step);
    bool stopped = false;
    for (const std::string& name : names) {
      if (stopped) {
        ExpectLeft(dir, name, kAbsent);
        continue;
      }
      const std::string bytes = ReadFile(dir.File(name));
      const std::string& good = reference.Case(name);
      if (bytes == good) continue;
      stopped = true;
      EXPECT_LE(bytes.size(), good.size());
      EXPECT_TRUE(SameBytes(bytes, good.substr(0, bytes.size()))) << name;
    }
    EXPECT_TRUE(stopped);
  }
  // The sizes reach both the staging and the copying back.
  EXPECT_EQ(seen.count("0002:0004"), 1U);
  EXPECT_EQ(seen.count("0002:0009"), 1U);
}

// When the copy-back fails the staged lines are all there, as staged.
TEST_F(RootFaultTest, ScratchFileSurvivesWhole) {
  const Reference& reference = Reference::Get();
  const std::string& good = reference.Case("vok9.in");
  const Mount disk(
      dir_.path(), 0,
      "size=" + std::to_string(reference.ScratchSize("vok9.in") + good.size() / 2));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  ASSERT_EQ(RunProgram({VOKGEN_PATH}, dir_.path()).exitStatus, 101);
  EXPECT_TRUE(SameBytes(ReadFile(dir_.File("tmp.tmp")),
                        good.substr(good.find("\r\n") + 2) + "\r\n"));
}

// Each failure also says, on standard error and after the unchanged
// standard-output line, what the run was doing, to which file, and why.
struct Worded {
  const char* what;
  bool mounts;  // needs a filesystem of its own, so root

  std::function<bool(const TempDir&, std::unique_ptr<Mount>&)> setUp;
  std::vector<std::string> environment;
  const char* line;
  const char* words;
};

std::vector<Worded> WordedStops() {
  const Reference& reference = Reference::Get();
  const auto disk = [](std::size_t room) {
    return [room](const TempDir& dir, std::unique_ptr<Mount>& mount) {
      mount = std::make_unique<Mount>(dir.path(), false, "size=" + std::to_string(room));
      return mount->mounted();
    };
  };
  const auto directoryAt = [](const char* name) {
    return [name](const TempDir& dir, std::unique_ptr<Mount>& /*mount*/) {
      return mkdir(dir.File(name).c_str(), 0755) == 0;
    };
  };
  const auto nothing = [](const TempDir& /*dir*/, std::unique_ptr<Mount>& /*mount*/) {
    return true;
  };
  const std::string shim = PreloadShim();
  return {
      {"a directory in the way",
       false,
       directoryAt("vok10.in"),
       {},
       "Runtime error 021 at 0001:0001.",
       "vokgen: creating vok10.in: Is a directory\n"},
      {"a read-only directory",
       true,
       [](const TempDir& dir, std::unique_ptr<Mount>& mount) {
         mount = std::make_unique<Mount>(dir.path(), true, "size=1m");
         return mount->mounted();
       },
       {},
       "Runtime error 030 at 0001:0001.",
       "vokgen: creating vok9.in: Read-only file system\n"},
      {"a full disk while staging",
       true,
       disk(reference.Case("vok9.in").size() + reference.ScratchSize("vok10.in") / 2),
       {},
       "Runtime error 101 at 0002:0004.",
       "vokgen: writing tmp.tmp: No space left on device (vok10.in is left empty; once "
       "the cause is gone, running vokgen again restores it)\n"},
      {"a full disk while copying back",
       true,
       disk(reference.Case("vok9.in").size() + reference.Case("vok10.in").size() +
            reference.ScratchSize("vok11.in") + reference.Case("vok11.in").size() / 2),
       {},
       "Runtime error 101 at 0002:0009.",
       "vokgen: writing vok11.in: No space left on device (vok11.in is left incomplete; "
       "once the cause is gone, running vokgen again restores it)\n"},
      {"a swapped scratch file",
       false,
       nothing,
       {shim, "VOKGEN_SHIM_REOPEN=swap"},
       "Runtime error 100 at 0002:000D.",
       "vokgen: tmp.tmp is not what this run staged: another program has replaced, cut, "
       "lengthened or rewritten it (vok9.in is left empty; once the cause is gone, "
       "running "
       "vokgen again restores it)\n"},
      {"a write that stores nothing",
       false,
       nothing,
       {shim, "VOKGEN_SHIM_WRITE_NOTHING=1"},
       "Runtime error 101 at 0002:0004.",
       "vokgen: writing tmp.tmp: the system stored nothing of a write (is the disk "
       "full?) (vok9.in is left empty; once the cause is gone, running vokgen again "
       "restores it)\n"},
  };
}

// Runs each stop of WordedStops that MOUNTS or not, and compares its line
// and its words.
void ExpectWordedStops(bool mounts) {
  for (const Worded& worded : WordedStops()) {
    if (worded.mounts != mounts) continue;
    SCOPED_TRACE(worded.what);
    if (!worded.environment.empty() && !WhyNoPreload().empty()) continue;
    const TempDir dir;
    const TempDir aside;
    std::unique_ptr<Mount> mount;
    if (!worded.setUp(dir, mount)) GTEST_SKIP() << "cannot mount a tmpfs here";
    RunOptions options;
    options.environment = worded.environment;
    options.stderrPath = aside.File("errors");
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path(), options);
    EXPECT_EQ(run.output, std::string(worded.line) + "\r\n");
    EXPECT_EQ(ReadFile(aside.File("errors")), worded.words);
  }
}

TEST_F(FaultTest, FailureInWords) { ExpectWordedStops(false); }

TEST_F(RootFaultTest, FailureInWordsOnSmallDisks) { ExpectWordedStops(true); }

// The README's example stop is what the program prints in the situation it
// names: a full disk while case 10 is staged.
TEST_F(RootFaultTest, ReadmeExampleStopIsTheProgramsOwn) {
  const std::string sums = VOKGEN_SHA256SUMS_PATH;
  const std::string readme = ReadFile(sums.substr(0, sums.rfind('/')) + "/README.md");
  const std::size_t section = readme.find("## When a file step fails");
  ASSERT_NE(section, std::string::npos);
  const std::size_t open = readme.find("```\n", section);
  ASSERT_NE(open, std::string::npos);
  const std::size_t close = readme.find("\n```", open + 4);
  const std::string example = readme.substr(open + 4, close - open - 4);
  const std::size_t lineEnd = example.find('\n');
  ASSERT_NE(lineEnd, std::string::npos) << example;
  EXPECT_NE(readme.substr(section, open - section)
                .find("the disk filled up while case 10 was staged"),
            std::string::npos);
  for (const Worded& worded : WordedStops()) {
    if (std::string(worded.what) != "a full disk while staging") continue;
    const TempDir dir;
    const TempDir aside;
    std::unique_ptr<Mount> mount;
    if (!worded.setUp(dir, mount)) GTEST_SKIP() << "cannot mount a tmpfs here";
    RunOptions options;
    options.stderrPath = aside.File("errors");
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path(), options);
    EXPECT_EQ(run.output, example.substr(0, lineEnd) + "\r\n");
    EXPECT_EQ(ReadFile(aside.File("errors")), example.substr(lineEnd + 1) + "\n");
    return;
  }
  FAIL() << "no stop of a full disk while staging in the table";
}

// The faults fiu cannot inject, preloaded from the test shim.
ProgramRun RunWithShim(const std::string& dir, const std::string& setting) {
  RunOptions options;
  options.environment = {PreloadShim(), setting};
  return RunProgram({VOKGEN_PATH}, dir, options);
}

struct ShimFault {
  const char* setting;
  const char* line;  // "" for a run that must succeed
  int exitStatus;
  Leftovers left;
};

void ExpectShimFault(const ShimFault& fault) {
  SCOPED_TRACE(fault.setting);
  const TempDir dir;
  const ProgramRun run = RunWithShim(dir.path(), fault.setting);
  EXPECT_EQ(run.output, *fault.line == '\0' ? "" : std::string(fault.line) + "\r\n");
  EXPECT_EQ(run.exitStatus, fault.exitStatus);
  ExpectLeftovers(dir, fault.left);
}

// A neighbour that empties, cuts or lengthens a case file while the run
// writes it (emptied once its first block is written; cut to 1000 bytes
// once it has passed 500 kB; lengthened by 100 bytes there): written at the file's end,
// the run leaves it short (or long) for good, and the look at it once closed stops the
// run, naming it and what it leaves, on any filesystem. Written at an offset of its own,
// the file would grow back to its length around a hole of zeros and pass.
TEST_F(FaultTest, NeighbourChangesACaseFileWhileItIsWritten) {
  if (const std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  struct Change {
    const char* setting;
    const char* name;
    Leftovers left;
  };
  const Change changes[] = {
      {"vok9.in:1:0", "vok9.in", {kNotGood, kAbsent, kAbsent, kAbsent}},
      {"vok9.in:500000:1000", "vok9.in", {kNotGood, kAbsent, kAbsent, kAbsent}},
      {"vok11.in:1:0", "vok11.in", {kComplete, kComplete, kNotGood, kAbsent}},
      {"vok11.in:500000:1000", "vok11.in", {kComplete, kComplete, kNotGood, kAbsent}},
      {"vok10.in:500000:+100", "vok10.in", {kComplete, kNotGood, kAbsent, kAbsent}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.setting);
    const TempDir dir;
    const TempDir aside;
    RunOptions options;
    options.environment = {PreloadShim(),
                           std::string("VOKGEN_SHIM_CASE_NEIGHBOUR=") + change.setting};
    options.stderrPath = aside.File("errors");
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path(), options);
    EXPECT_EQ(run.output, "Runtime error 017 at 0001:0002.\r\n");
    EXPECT_EQ(run.exitStatus, 17);
    EXPECT_EQ(
        ReadFile(aside.File("errors")),
        std::string("vokgen: closing ") + change.name +
            ": another program cut, emptied, lengthened or rewrote it while this run "
            "wrote it (" +
            change.name +
            " is left incomplete; once the cause is gone, running vokgen again "
            "restores it)\n");
    ExpectLeftovers(dir, change.left);
  }
}

// A neighbour that grows or cuts a finished case file once the last case
// file is opened, after the finished ones were looked at there, is still
// found before the run exits 0: by the last look, which names the file.
TEST_F(FaultTest, FinishedFileChangedBeforeTheEnd) {
  if (const std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  // Emptied, it is no view of a later name: the last look says it changed.
  for (const char* how : {"grow", "cut", "empty"}) {
    SCOPED_TRACE(how);
    const TempDir dir;
    const TempDir aside;
    RunOptions options;
    options.environment = {PreloadShim(), std::string("VOKGEN_SHIM_FINISHED=") + how};
    options.stderrPath = aside.File("errors");
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path(), options);
    EXPECT_EQ(run.output, "Runtime error 017 at 0001:0002.\r\n");
    EXPECT_EQ(run.exitStatus, 17);
    EXPECT_EQ(
        ReadFile(aside.File("errors")),
        "vokgen: closing vok11.in: vok9.in, which this run has written, has changed "
        "since: another name of it was written, or another program wrote it\n");
    ExpectLeftovers(dir, {kNotGood, kComplete, kComplete, kAbsent});
  }
}

// The reopened scratch file that cannot be looked at stops the run at the
// step that reopened it.
TEST_F(FaultTest, ReopenedScratchFileThatCannotBeLookedAt) {
  if (const std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  ExpectShimFault({"VOKGEN_SHIM_STATX_ERRNO=5",
                   "Runtime error 005 at 0002:0006.",
                   5,
                   {kEmpty, kAbsent, kAbsent, kPresent}});
}

// A scratch file swapped or cut short between staging and copying back, or
// while being copied, is never copied as if it were whole.
TEST_F(FaultTest, ScratchFileNotTheOneStaged) {
  if (const std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  const ShimFault faults[] = {
      {"VOKGEN_SHIM_REOPEN=swap",
       "Runtime error 100 at 0002:000D.",
       100,
       {kEmpty, kAbsent, kAbsent, kPresent}},
      {"VOKGEN_SHIM_REOPEN=cut:3",  // inside the last line: "998 96"
       "Runtime error 100 at 0002:000D.",
       100,
       {kEmpty, kAbsent, kAbsent, kPresent}},
      {"VOKGEN_SHIM_REOPEN=cut:5",  // "998 " with no target
       "Runtime error 100 at 0002:000D.",
       100,
       {kEmpty, kAbsent, kAbsent, kPresent}},
      {"VOKGEN_SHIM_CUT_AFTER_READ=1",
       "Runtime error 100 at 0002:000D.",
       100,
       {kPrefix, kAbsent, kAbsent, kPresent}},
      // Cut at exactly the line end held back: the read of it gives nothing,
      // which ends the run rather than a wait for bytes that never come.
      {"VOKGEN_SHIM_CUT_HELD_BACK=1",
       "Runtime error 100 at 0002:000D.",
       100,
       {kPrefix, kAbsent, kAbsent, kPresent}},
      // Removed and made anew at its length: on a filesystem that hands the
      // freed inode number to the next file, only the pin tells them apart.
      {"VOKGEN_SHIM_REOPEN=recreate",
       "Runtime error 100 at 0002:000D.",
       100,
       {kEmpty, kAbsent, kAbsent, kPresent}},
      {"VOKGEN_SHIM_REOPEN=grow",
       "Runtime error 100 at 0002:000D.",
       100,
       {kEmpty, kAbsent, kAbsent, kPresent}},
      // The very file, just as long, other bytes: only its sum tells.
      {"VOKGEN_SHIM_REOPEN=rewrite",
       "Runtime error 100 at 0002:000D.",
       100,
       {kNotGood, kAbsent, kAbsent, kPresent}},
      // A FIFO must neither hang the open nor pass for the file.
      {"VOKGEN_SHIM_REOPEN=fifo",
       "Runtime error 100 at 0002:000D.",
       100,
       {kEmpty, kAbsent, kAbsent, kPresent}},
  };
  for (const ShimFault& fault : faults) ExpectShimFault(fault);
}

// The very file, just as long, edited in place between staging and reading
// back: the changes a sum of words could be blind to, each stopping the
// run before it exits 0. Bytes written again as they were change nothing,
// and the run is good.
TEST_F(FaultTest, ScratchFileEditedInPlace) {
  if (const std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  // Each of these passed the sum of words in lanes that 1.2.0 checked
  // with, on vok9's real staged text (the last two are plain faults).
  const std::vector<std::string> edits = {
      // The top bits of two words of one lane, 128 B to 1 MiB apart.
      "x7,x135",
      "x7,x1031",
      "x7,x4103",
      "x7,x65543",
      "x7,x1048583",
      // A digit up and another down, 16 KiB to 1 MiB apart: with the first
      // of them, line 2 of vok9.in would read "999 1001".
      "=7:1,=16391:0",
      "+1007,-17391",
      "+23,-65559",
      "+23,-262167",
      "+23,-1048599",
      // +d, -2d, +d at equal spacing, 64 and 512 bytes.
      "+500,-564,-564,+628",
      "+30,-542,-542,+1054",
      // Two natural words of the text swapped.
      "s1960:407464:8",
      "s11896:1732216:8",
      // Two blocks swapped, a run of zeros.
      "s0:65536:4096",
      "z1000:3000",
  };
  for (const std::string& edit : edits) {
    const std::string setting = "VOKGEN_SHIM_REOPEN=edit:" + edit;
    ExpectShimFault({setting.c_str(),
                     "Runtime error 100 at 0002:000D.",
                     100,
                     {kNotGood, kAbsent, kAbsent, kPresent}});
  }
  ExpectShimFault({"VOKGEN_SHIM_REOPEN=edit:same0:4096,same1048576:65536",
                   "",
                   0,
                   {kComplete, kComplete, kComplete, kAbsent}});
}

// A neighbour's `> tmp.tmp` while a case is staged truncates the file; the
// run's own writes go on at their offset, so the file grows back to the
// staged length around a hole, with the neighbour's text at its start. It
// is the very file and just as long: only its bytes tell, and the run
// stops before it exits 0. Before the first write the neighbour's text is
// overwritten whole, and the run is good.
TEST_F(FaultTest, NeighbourWritesTheScratchFileWhileStaged) {
  if (const std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  const std::size_t blocks =
      (Reference::Get().ScratchSize("vok9.in") + (256 * 1024) - 1) / (256 * 1024);
  const std::string last = "VOKGEN_SHIM_NEIGHBOUR=" + std::to_string(blocks);
  const std::string intoCase10 = "VOKGEN_SHIM_NEIGHBOUR=" + std::to_string(blocks + 2);
  const ShimFault faults[] = {
      {"VOKGEN_SHIM_NEIGHBOUR=1", "", 0, {kComplete, kComplete, kComplete, kAbsent}},
      {"VOKGEN_SHIM_NEIGHBOUR=2",
       "Runtime error 100 at 0002:000D.",
       100,
       {kNotGood, kAbsent, kAbsent, kPresent}},
      // The last piece, handed over as the staged file is closed.
      {last.c_str(),
       "Runtime error 100 at 0002:000D.",
       100,
       {kNotGood, kAbsent, kAbsent, kPresent}},
      {intoCase10.c_str(),
       "Runtime error 100 at 0002:000D.",
       100,
       {kComplete, kNotGood, kAbsent, kPresent}},
  };
  for (const ShimFault& fault : faults) ExpectShimFault(fault);
}

// A write that stores nothing makes no progress: it is not tried again.
TEST_F(FaultTest, WriteThatStoresNothing) {
  if (const std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  ExpectShimFault({"VOKGEN_SHIM_WRITE_NOTHING=1",
                   "Runtime error 101 at 0002:0004.",
                   101,
                   {kEmpty, kAbsent, kAbsent, kPresent}});
}

// Where the filesystem offers no lock the run goes on without one; any other
// failure to take it stops the run before the first file is made.
TEST_F(FaultTest, DirectoryLock) {
  if (const std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  const ShimFault faults[] = {
      {"VOKGEN_SHIM_FLOCK_ERRNO=37", "", 0, {kComplete, kComplete, kComplete, kAbsent}},
      {"VOKGEN_SHIM_FLOCK_ERRNO=95", "", 0, {kComplete, kComplete, kComplete, kAbsent}},
      {"VOKGEN_SHIM_FLOCK_ERRNO=22", "", 0, {kComplete, kComplete, kComplete, kAbsent}},
      {"VOKGEN_SHIM_FLOCK_ERRNO=9", "", 0, {kComplete, kComplete, kComplete, kAbsent}},
      {"VOKGEN_SHIM_FLOCK_ERRNO=5",
       "Runtime error 005 at 0001:0004.",
       5,
       {kAbsent, kAbsent, kAbsent, kAbsent}},
      // Busy, then failing while waiting.
      {"VOKGEN_SHIM_FLOCK_ERRNO=11",
       "Runtime error 011 at 0001:0004.",
       11,
       {kAbsent, kAbsent, kAbsent, kAbsent}},
  };
  for (const ShimFault& fault : faults) ExpectShimFault(fault);
}

// A directory that cannot be opened for reading cannot be locked: the run
// goes on without the lock.
TEST_F(FiuFaultTest, UnreadableDirectoryRunsUnlocked) {
  const ProgramRun run = RunWithFault(
      dir_.path(), std::string("enable_stack_by_name name=posix/io/oc/open,func_name=") +
                       kLockWorkingDirectory + ",failinfo=13");
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitStatus, 0);
  ExpectLeftovers(dir_, {kComplete, kComplete, kComplete, kAbsent});
}

// A closed standard descriptor is put on /dev/null before any file is made;
// if even that fails, the run stops there.
TEST_F(FiuFaultTest, NullDeviceCannotBeOpened) {
  RunOptions options;
  options.closeStdin = true;
  const ProgramRun run =
      RunWithFault(dir_.path(),
                   std::string("enable_stack_by_name name=posix/io/oc/open,func_name=") +
                       kOpenStandardDescriptors + ",failinfo=24",
                   options);
  EXPECT_EQ(run.output, "Runtime error 024 at 0001:0003.\r\n");
  EXPECT_EQ(run.exitStatus, 24);
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{});
}

struct Surroundings {
  const char* what;
  RunOptions options;
  bool blockScratch;  // a directory in the way of tmp.tmp
  int exitStatus;
  const char* line;  // expected output, when it can be read
};

// No signal ends the run, and no error text lands in a file of the run,
// whatever the program was started with.
TEST_F(FaultTest, NoSignalAndNoStrayErrorText) {
  RunOptions closedStdout;
  closedStdout.closeStdout = true;
  RunOptions allClosed;
  allClosed.closeStdin = allClosed.closeStdout = allClosed.closeStderr = true;
  RunOptions deadPipe;
  deadPipe.deadPipeStdout = true;
  RunOptions limitInsideBlock;
  limitInsideBlock.fileSizeLimit = 65527;
  RunOptions limitAtBlock;
  limitAtBlock.fileSizeLimit = 256 * 1024;
  const Surroundings cases[] = {
      {"standard output closed", closedStdout, true, 21, ""},
      {"all standard descriptors closed", allClosed, true, 21, ""},
      {"all standard descriptors closed, good run", allClosed, false, 0, ""},
      {"standard output a dead pipe", deadPipe, true, 21, ""},
      // A limit inside a block cuts that write short, and the rest of the
      // block fails with EFBIG, as a limit at a block's end does at once.
      {"file-size limit inside a block", limitInsideBlock, false, 27,
       "Runtime error 027 at 0002:0004.\r\n"},
      {"file-size limit at a block's end", limitAtBlock, false, 27,
       "Runtime error 027 at 0002:0004.\r\n"},
  };
  for (const Surroundings& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    if (c.blockScratch) {
      ASSERT_EQ(mkdir(dir.File("tmp.tmp").c_str(), 0755), 0);
    }
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path(), c.options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.output, c.line);
    if (c.blockScratch) {
      EXPECT_EQ(ReadFile(dir.File("vok9.in")), "") << "error text in a case file";
    } else if (c.exitStatus == 0) {
      ExpectLeftovers(dir, {kComplete, kComplete, kComplete, kAbsent});
    } else {
      EXPECT_EQ(ReadFile(dir.File("tmp.tmp")).find("Runtime"), std::string::npos);
    }
  }
}

// A case file that is a FIFO with a slow reader, and the run stopped and
// continued while it writes: a write cut short that way is continued, and
// the reader gets every byte.
TEST_F(FaultTest, CaseFileSlowReaderAndStoppedRun) {
  ASSERT_EQ(mkfifo(dir_.File("vok9.in").c_str(), 0644), 0);
  RunOptions options;
  // A sanitizer's leak check, as the run exits, stops its threads through
  // ptrace; a continue sent from here can undo that stop before it lands,
  // and the check then waits for ever.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  RunningProgram program({VOKGEN_PATH}, dir_.path(), options);
  const int reader = OpenFifoReader(dir_.File("vok9.in"), program.pid());
  ASSERT_GE(reader, 0);
  std::string got;
  char chunk[4096];
  for (int k = 0;; ++k) {
    const ssize_t n = read(reader, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
    if (k % 4 == 0) {
      ASSERT_TRUE(StopAndContinue(program.pid()));
    }
  }
  close(reader);
  const ProgramRun run = program.Finish();
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(SameBytes(got, Reference::Get().Case("vok9.in")))
      << "the reader got other bytes";
  ExpectLeftovers(dir_, {kPresent, kComplete, kComplete, kAbsent});
}

// A stop while the case file is a FIFO says nothing of leaving it empty:
// what was written went to its reader, and no file is left behind.
TEST_F(FaultTest, StopWhileWritingAFifoLeavesNoFileToSpeakOf) {
  ASSERT_EQ(mkfifo(dir_.File("vok9.in").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(dir_.File("tmp.tmp").c_str(), 0755), 0);
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  RunningProgram program({VOKGEN_PATH}, dir_.path(), options);
  const int reader = OpenFifoReader(dir_.File("vok9.in"), program.pid());
  ASSERT_GE(reader, 0);
  char chunk[4096];
  while (read(reader, chunk, sizeof chunk) > 0) {
  }
  close(reader);
  const ProgramRun run = program.Finish();
  EXPECT_EQ(run.exitStatus, 21);
  EXPECT_EQ(run.output, "Runtime error 021 at 0002:0001.\r\n");
  EXPECT_EQ(ReadFile(aside.File("errors")), "vokgen: creating tmp.tmp: Is a directory\n");
}

// A case file that is a FIFO whose reader quits early: the write fails with
// EPIPE and the run stops with that code, not by the signal.
TEST_F(FaultTest, CaseFileReaderQuitsEarly) {
  ASSERT_EQ(mkfifo(dir_.File("vok9.in").c_str(), 0644), 0);
  RunningProgram program({VOKGEN_PATH}, dir_.path(), {});
  const int reader = OpenFifoReader(dir_.File("vok9.in"), program.pid());
  ASSERT_GE(reader, 0);
  char start[16];
  ASSERT_GT(read(reader, start, sizeof start), 0);
  close(reader);
  const ProgramRun run = program.Finish();
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 32);
  EXPECT_EQ(run.output.substr(0, 21), "Runtime error 032 at ");
}

}  // namespace
