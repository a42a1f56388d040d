// The directory lock, the case files and a real fault, on each kind of
// filesystem a user's directory may be on: a small one of each, mounted
// for the test (so these need root), with the run in its top directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/case_digests.h"
#include "tests/test_support.h"

namespace {

const char* const kCaseNames[] = {"vok9.in", "vok10.in", "vok11.in"};

enum class Kind { kExt4, kBtrfs, kXfs, kTmpfs, kOverlay, kFuse, kFuseWriteback };

struct KindInfo {
  Kind kind;
  const char* name;
  const char* tool;  // what makes it, and its Debian package
  const char* package;
};

// Shown by name in a test's parameter.
void PrintTo(const KindInfo& info, std::ostream* out) { *out << info.name; }

const KindInfo kKinds[] = {
    {Kind::kExt4, "ext4", "mkfs.ext4", "e2fsprogs"},
    {Kind::kBtrfs, "btrfs", "mkfs.btrfs", "btrfs-progs"},
    {Kind::kXfs, "xfs", "mkfs.xfs", "xfsprogs"},
    {Kind::kTmpfs, "tmpfs", "mount", "mount"},
    {Kind::kOverlay, "overlay", "mount", "mount"},
    {Kind::kFuse, "fuse", "bindfs", "bindfs"},
    // A FUSE view whose kernel keeps its files' sizes and pages itself (a
    // writeback cache), even against a forced-sync stat.
    {Kind::kFuseWriteback, "fuse_writeback", "fuse-overlayfs", "fuse-overlayfs"},
};
// The kinds that show one file under a second identity of its own.
const KindInfo kViewKinds[] = {kKinds[4], kKinds[5], kKinds[6]};

// Runs a command of the test's own; true when it exits 0, else its output
// goes to WHY.
bool Command(const std::vector<std::string>& argv, std::string& why) {
  const ProgramRun run = RunProgram(argv, "/");
  if (run.exitStatus == 0) return true;
  why = argv[0] + " exited " + std::to_string(run.exitStatus) + ": " + run.output;
  return false;
}

// A filesystem of KIND mounted under a fresh directory for as long as it
// lives; top() is where a run goes. For an overlay, upper() is its upper
// directory and for FUSE source() the directory the view shows (the upper
// one of fuse-overlayfs): the other name of each file there.
class Filesystem {
 public:
  explicit Filesystem(const KindInfo& info) {
    if (geteuid() != 0) {
      why_ = "needs root, to mount a filesystem";
      return;
    }
    if (!OnPath(info.tool)) {
      why_ = std::string(info.tool) + " not installed (Debian: " + info.package + ")";
      return;
    }
    top_ = base_.File("top");
    if (!Command({"mkdir", top_}, why_)) return;
    switch (info.kind) {
      case Kind::kExt4:
        MakeImage("64M", {"mkfs.ext4", "-q", "-F"});
        break;
      case Kind::kBtrfs:
        MakeImage("256M", {"mkfs.btrfs", "-q", "-f"});
        break;
      case Kind::kXfs:
        MakeImage("320M", {"mkfs.xfs", "-q", "-f"});
        break;
      case Kind::kTmpfs:
        Mount({"mount", "-t", "tmpfs", "-o", "size=64m", "vokgen-test", top_});
        break;
      case Kind::kOverlay:
        if (!Command(
                {"mkdir", base_.File("lower"), base_.File("upper"), base_.File("work")},
                why_)) {
          return;
        }
        upper_ = base_.File("upper");
        Mount({"mount", "-t", "overlay", "vokgen-test", "-o",
               "lowerdir=" + base_.File("lower") + ",upperdir=" + upper_ +
                   ",workdir=" + base_.File("work"),
               top_});
        break;
      case Kind::kFuse:
        source_ = base_.File("source");
        if (!Command({"mkdir", source_}, why_)) return;
        Mount({"bindfs", source_, top_});
        break;
      case Kind::kFuseWriteback:
        // An overlay in FUSE of one upper directory over an empty lower
        // one: each file there is the view's file under another name.
        source_ = base_.File("source");
        if (!Command({"mkdir", source_, base_.File("lower"), base_.File("work")}, why_)) {
          return;
        }
        Mount({"fuse-overlayfs", "-o",
               "lowerdir=" + base_.File("lower") + ",upperdir=" + source_ +
                   ",workdir=" + base_.File("work"),
               top_});
        break;
    }
  }
  ~Filesystem() {
    // Detached at once even while busy, so that nothing below is left
    // mounted when the directory goes.
    if (mounted_) umount2(top_.c_str(), MNT_DETACH);
  }
  Filesystem(const Filesystem&) = delete;
  Filesystem& operator=(const Filesystem&) = delete;

  // Why there is no filesystem, or empty.
  const std::string& why() const { return why_; }
  const std::string& top() const { return top_; }
  const std::string& upper() const { return upper_; }
  const std::string& source() const { return source_; }
  std::string File(const std::string& name) const { return top_ + "/" + name; }

 private:
  void MakeImage(const std::string& size, std::vector<std::string> mkfs) {
    const std::string image = base_.File("image");
    if (!Command({"truncate", "-s", size, image}, why_)) return;
    mkfs.push_back(image);
    if (!Command(mkfs, why_)) return;
    Mount({"mount", "-o", "loop", image, top_});
  }
  void Mount(const std::vector<std::string>& argv) {
    mounted_ = Command(argv, why_);
    if (!mounted_) why_ = "cannot mount here: " + why_;
  }

  TempDir base_;
  std::string top_;
  std::string upper_;
  std::string source_;
  std::string why_;
  bool mounted_ = false;
};

class FilesystemTest : public ::testing::TestWithParam<KindInfo> {
 protected:
  void SetUp() override {
    fs_ = std::make_unique<Filesystem>(GetParam());
    if (!fs_->why().empty()) GTEST_SKIP() << fs_->why();
  }
  void TearDown() override { fs_.reset(); }

  // Runs ARGV in the filesystem's top directory, its standard error kept.
  ProgramRun Run(const std::vector<std::string>& argv) {
    RunOptions options;
    options.stderrPath = aside_.File("errors");
    return RunProgram(argv, fs_->top(), options);
  }
  std::string Errors() const { return ReadFile(aside_.File("errors")); }
  void ExpectCompleteCases() const {
    for (const char* name : kCaseNames) {
      EXPECT_EQ(Sha256(fs_->File(name)), kDigests.at(name)) << name;
    }
    EXPECT_FALSE(Exists(fs_->File("tmp.tmp")));
  }

  TempDir aside_;
  std::unique_ptr<Filesystem> fs_;
};

TEST_P(FilesystemTest, RunWritesTheCaseFiles) {
  WriteFile(fs_->File("vok10.in"), "older and longer than nothing\n");
  const ProgramRun run = Run({VOKGEN_PATH});
  EXPECT_EQ(run.exitStatus, 0) << Errors();
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(Errors(), "");
  ExpectCompleteCases();
}

// The lock `flock DIR vokgen` holds is the run's own wherever DIR is; one
// held by the caller in a form the run cannot take stops the run.
TEST_P(FilesystemTest, LockOfTheCallerIsFound) {
  if (!OnPath("flock")) GTEST_SKIP() << "flock(1) not installed (Debian: util-linux)";
  const ProgramRun inherited = Run({"timeout", "60", "flock", ".", VOKGEN_PATH});
  EXPECT_EQ(inherited.exitStatus, 0) << Errors();
  EXPECT_EQ(Errors(), "");
  ExpectCompleteCases();
  const ProgramRun refused = Run({"timeout", "20", "flock", "-o", ".", VOKGEN_PATH});
  EXPECT_EQ(refused.exitStatus, 35) << Errors();
  EXPECT_EQ(refused.output, "Runtime error 035 at 0001:0004.\r\n");
  EXPECT_NE(Errors().find("holds its lock: the run would wait for itself forever"),
            std::string::npos)
      << Errors();
}

TEST_P(FilesystemTest, RunsStartedTogetherTakeTurns) {
  std::vector<std::unique_ptr<RunningProgram>> runs;
  for (int i = 0; i < 4; ++i) {
    runs.push_back(std::make_unique<RunningProgram>(std::vector<std::string>{VOKGEN_PATH},
                                                    fs_->top(), RunOptions{}));
  }
  for (const auto& run : runs) {
    const ProgramRun finished = run->Finish();
    EXPECT_EQ(finished.exitStatus, 0);
    EXPECT_EQ(finished.output, "");
  }
  ExpectCompleteCases();
}

// A link found by its identity, before the earlier file loses a byte.
TEST_P(FilesystemTest, LinkToAnEarlierCaseFileIsRefused) {
  ASSERT_EQ(symlink("vok9.in", fs_->File("vok10.in").c_str()), 0);
  const ProgramRun run = Run({VOKGEN_PATH});
  EXPECT_EQ(run.exitStatus, 17) << Errors();
  EXPECT_EQ(run.output, "Runtime error 017 at 0001:0001.\r\n");
  EXPECT_EQ(Sha256(fs_->File("vok9.in")), kDigests.at("vok9.in"));
}

TEST_P(FilesystemTest, DirectoryInTheWayOfTheScratchFile) {
  ASSERT_EQ(mkdir(fs_->File("tmp.tmp").c_str(), 0755), 0);
  const ProgramRun run = Run({VOKGEN_PATH});
  EXPECT_EQ(run.exitStatus, 21) << Errors();
  EXPECT_EQ(run.output, "Runtime error 021 at 0002:0001.\r\n");
  EXPECT_EQ(Errors(),
            "vokgen: creating tmp.tmp: Is a directory (vok9.in is left empty; once the "
            "cause is "
            "gone, running vokgen again restores it)\n");
}

// The bytes a file's blocks take on its filesystem, and the unit the
// filesystem hands them out in.
struct Room {
  long long bytes;
  long long unit;
};

Room RoomOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return {static_cast<long long>(info.st_blocks) * 512,
          static_cast<long long>(info.st_blksize)};
}

// On ext4 a case file's whole room is reserved before it is written,
// without changing its size: a run stopped after the first block of
// vok9.in (its neighbour cut tmp.tmp to what the first read gave) leaves
// the file one block long with the rest of its room still reserved past
// its end. The next run, on any kind, releases what a fresh run's files do
// not take: each file then takes the room of a fresh run's. Two good files
// need not take the same number of blocks (delayed allocation under a
// FUSE view places one more or one fewer), so they are compared within
// the filesystem's own unit; a reservation left behind is far more.
TEST_P(FilesystemTest, StoppedRunsRoomIsReleasedByTheNextRun) {
#ifdef VOKGEN_UNDER_ASAN
  GTEST_SKIP() << "a preloaded library and AddressSanitizer cannot share a process";
#endif
  RunOptions cut;
  cut.environment = {PreloadSetting(VOKGEN_SHIM_PATH), "VOKGEN_SHIM_CUT_AFTER_READ=1"};
  cut.stderrPath = aside_.File("errors");
  const ProgramRun stopped = RunProgram({VOKGEN_PATH}, fs_->top(), cut);
  EXPECT_EQ(stopped.output, "Runtime error 100 at 0002:000D.\r\n") << Errors();
  const std::string nine = fs_->File("vok9.in");
  EXPECT_EQ(ReadFile(nine).size(), std::size_t{256} * 1024);
  if (GetParam().kind == Kind::kExt4) {
    EXPECT_GE(RoomOf(nine).bytes, 1749418) << "vok9.in's room was not reserved";
  }

  const ProgramRun again = Run({VOKGEN_PATH});
  EXPECT_EQ(again.exitStatus, 0) << Errors();
  ExpectCompleteCases();
  const std::string fresh = fs_->File("fresh");
  ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
  ASSERT_EQ(RunProgram({VOKGEN_PATH}, fresh).exitStatus, 0);
  for (const char* name : kCaseNames) {
    const Room after = RoomOf(fs_->File(name));
    const Room anew = RoomOf(fresh + "/" + name);
    EXPECT_LE(std::llabs(after.bytes - anew.bytes), std::max(after.unit, anew.unit))
        << name << ": " << after.bytes << " against a fresh run's " << anew.bytes;
  }
}

// A reservation the filesystem refuses (no room for all of it, or no such
// call) changes nothing: the run writes on and a real shortage shows at
// the write that meets it.
TEST_P(FilesystemTest, RefusedReservationChangesNothing) {
#ifdef VOKGEN_UNDER_ASAN
  GTEST_SKIP() << "a preloaded library and AddressSanitizer cannot share a process";
#endif
  for (const char* number : {"28", "95"}) {  // ENOSPC, EOPNOTSUPP
    SCOPED_TRACE(number);
    RunOptions refused;
    refused.environment = {PreloadSetting(VOKGEN_SHIM_PATH),
                           std::string("VOKGEN_SHIM_FALLOCATE_ERRNO=") + number};
    refused.stderrPath = aside_.File("errors");
    const ProgramRun run = RunProgram({VOKGEN_PATH}, fs_->top(), refused);
    EXPECT_EQ(run.exitStatus, 0) << Errors();
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(Errors(), "");
    ExpectCompleteCases();
  }
}

// A neighbour that cuts vok9.in to 1000 bytes while it is written, once it
// has passed 500 kB, through the run's name or, where the filesystem shows
// the file under another (an overlay's upper directory, the directory a
// FUSE view shows), through that one, past any cache the view keeps:
// never exit 0, on any kind.
TEST_P(FilesystemTest, NeighbourCutsACaseFileWhileItIsWritten) {
#ifdef VOKGEN_UNDER_ASAN
  GTEST_SKIP() << "a preloaded library and AddressSanitizer cannot share a process";
#endif
  std::vector<std::string> paths = {"vok9.in"};
  if (!fs_->upper().empty()) paths.push_back(fs_->upper() + "/vok9.in");
  if (!fs_->source().empty()) paths.push_back(fs_->source() + "/vok9.in");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ASSERT_EQ(unlink(fs_->File("vok9.in").c_str()) == 0 || errno == ENOENT, true);
    RunOptions cut;
    cut.environment = {PreloadSetting(VOKGEN_SHIM_PATH),
                       "VOKGEN_SHIM_CASE_NEIGHBOUR=vok9.in:500000:1000:" + path};
    cut.stderrPath = aside_.File("errors");
    const ProgramRun run = RunProgram({VOKGEN_PATH}, fs_->top(), cut);
    // A kernel that keeps the file's pages itself (a writeback cache) may
    // still write every one of them out at the close, over the cut: the
    // file is then whole, and read back whole. Nowhere else is exit 0
    // right.
    if (run.exitStatus == 0 && GetParam().kind == Kind::kFuseWriteback) {
      ExpectCompleteCases();
      continue;
    }
    EXPECT_EQ(run.exitStatus, 17) << Errors();
    EXPECT_EQ(run.output, "Runtime error 017 at 0001:0002.\r\n");
    EXPECT_EQ(
        Errors(),
        "vokgen: closing vok9.in: another program cut, emptied, lengthened or rewrote "
        "it while this run wrote it (vok9.in is left incomplete; once the cause is "
        "gone, running vokgen again restores it)\n");
  }
}

// A run reads back what it must and no more: the staged bytes once, and,
// where a file's size may be a cache's (FUSE), each finished case file
// whole once, at the last look, and its first block at the others; in all
// at most about twice the case files' bytes, on every kind.
TEST_P(FilesystemTest, RunReadsBackEachFileOnce) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace(1) not installed (Debian: strace)";
  const std::string log = aside_.File("reads");
  RunOptions options;
  options.stderrPath = aside_.File("errors");
  // A sanitizer's leak check cannot run under ptrace.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  const ProgramRun run = RunProgram({"strace", "-f", "-e", "trace=read,pread64", "-e",
                                     "status=successful", "-o", log, VOKGEN_PATH},
                                    fs_->top(), options);
  ASSERT_EQ(run.exitStatus, 0) << Errors();
  ExpectCompleteCases();
  std::uint64_t cases = 0;
  for (const char* name : kCaseNames) cases += ReadFile(fs_->File(name)).size();
  std::uint64_t read = 0;
  std::istringstream lines(ReadFile(log));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.rfind("= ");
    if (equals != std::string::npos)
      read += std::strtoull(line.c_str() + equals + 2, nullptr, 10);
  }
  EXPECT_GE(read, cases) << "the staged bytes were not read back";
  EXPECT_LE(read, cases * 2 + cases / 20) << "read " << read << " for " << cases;
}

// What a reader opens is what the run wrote: a finished vok9.in whose name
// another program takes while a later case is written (another file moved
// over it, the name removed, a link to another file, a directory in its
// place), or whose name is taken while it is itself written (on
// fuse-overlayfs the daemon keeps the removed file open, and the run's
// descriptor still shows it a name), stops the run with 17 and words that
// say so, on every kind: never exit 0.
TEST_P(FilesystemTest, NeighbourTakesACaseFilesName) {
#ifdef VOKGEN_UNDER_ASAN
  GTEST_SKIP() << "a preloaded library and AddressSanitizer cannot share a process";
#endif
  struct Taking {
    const char* setting;
    const char* words;
  };
  const std::string later =
      "vokgen: closing vok11.in: vok9.in, which this run has written, has been replaced "
      "or "
      "removed since by another program: what stands under the name vok9.in now is not "
      "what this run wrote\n";
  const std::string whileWritten =
      "vokgen: closing vok9.in: it lost its name while this run wrote it, to another "
      "program or to the scratch file's creation (it led to tmp.tmp): what stands under "
      "the name vok9.in now is not what this run wrote (once the cause is gone, "
      "running vokgen again restores it)\n";
  const Taking takings[] = {
      {"VOKGEN_SHIM_FINISHED=replace", later.c_str()},
      {"VOKGEN_SHIM_FINISHED=remove", later.c_str()},
      {"VOKGEN_SHIM_FINISHED=symlink", later.c_str()},
      {"VOKGEN_SHIM_FINISHED=directory", later.c_str()},
      {"VOKGEN_SHIM_CASE_NEIGHBOUR=vok9.in:500000:replace", whileWritten.c_str()},
      {"VOKGEN_SHIM_CASE_NEIGHBOUR=vok9.in:500000:remove", whileWritten.c_str()},
  };
  for (const Taking& taking : takings) {
    SCOPED_TRACE(taking.setting);
    for (const char* name : {"vok9.in", "vok10.in", "vok11.in", "tmp.tmp", "notes.txt"}) {
      const std::string path = fs_->File(name);
      if (unlink(path.c_str()) != 0 && errno == EISDIR) rmdir(path.c_str());
      rmdir(path.c_str());
    }
    RunOptions options;
    options.environment = {PreloadSetting(VOKGEN_SHIM_PATH), taking.setting};
    options.stderrPath = aside_.File("errors");
    const ProgramRun run = RunProgram({VOKGEN_PATH}, fs_->top(), options);
    EXPECT_EQ(run.exitStatus, 17) << Errors();
    EXPECT_EQ(run.output, "Runtime error 017 at 0001:0002.\r\n");
    EXPECT_EQ(Errors(), taking.words);
  }
}

// Where a FUSE view's files cannot be read back past its caches in the
// usual way, a good run still exits 0 with the right files, never stopped
// by a check it cannot make: reads that skip the kernel's pages refused
// (mergerfs over a ramfs branch, which passes O_DIRECT on), a finished
// file without a read right (a plain user's run over an earlier vok9.in of
// mode 0200, which it may still write), and no /proc to reopen a file by.
// One test a way, each skipped by name where its way cannot be had here.
enum class Fallback { kNoDirectReads, kNoReadRight, kNoProc };

struct FallbackInfo {
  Fallback way;
  const char* name;
  const char* tool;  // what it needs on the PATH, beside bindfs
  const char* package;
};

void PrintTo(const FallbackInfo& info, std::ostream* out) { *out << info.name; }

const FallbackInfo kFallbacks[] = {
    {Fallback::kNoDirectReads, "mergerfs_over_ramfs", "mergerfs", "mergerfs"},
    {Fallback::kNoReadRight, "mode_0200_another_user", "setpriv", "util-linux"},
    {Fallback::kNoProc, "no_proc", "unshare", "util-linux"},
};

class FuseFallbackTest : public ::testing::TestWithParam<FallbackInfo> {};

TEST_P(FuseFallbackTest, CheckThatCannotBeMadeLeavesAGoodRunAlone) {
  const FallbackInfo& way = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a filesystem";
  if (!OnPath("bindfs")) GTEST_SKIP() << "bindfs not installed (Debian: bindfs)";
  if (!OnPath(way.tool)) {
    GTEST_SKIP() << way.tool << " not installed (Debian: " << way.package << ")";
  }
#ifdef VOKGEN_UNDER_ASAN
  // AddressSanitizer's runtime cannot start without /proc.
  if (way.way == Fallback::kNoProc) GTEST_SKIP() << "AddressSanitizer needs /proc";
#endif
  const TempDir base;
  ASSERT_EQ(chmod(base.path().c_str(), 0755), 0);
  const std::string branch = base.File("branch");
  const std::string top = base.File("top");
  ASSERT_EQ(mkdir(branch.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(top.c_str(), 0777), 0);
  std::string why;
  const bool mergerfs = way.way == Fallback::kNoDirectReads;
  if (mergerfs && !Command({"mount", "-t", "ramfs", "vokgen-test", branch}, why)) {
    GTEST_SKIP() << "cannot mount a ramfs here: " << why;
  }
  const bool mounted =
      mergerfs
          ? Command({"mergerfs", "-o", "minfreespace=0,category.create=ff", branch, top},
                    why)
          : Command({"bindfs", branch, top}, why);
  if (!mounted) {
    if (mergerfs) umount2(branch.c_str(), MNT_DETACH);
    FAIL() << why;
  }
  // Both mounts go however the test ends.
  struct Unmount {
    std::string top;
    std::string branch;
    ~Unmount() {
      umount2(top.c_str(), MNT_DETACH);
      if (!branch.empty()) umount2(branch.c_str(), MNT_DETACH);
    }
  } const unmount{top, mergerfs ? branch : std::string()};
  std::vector<std::string> argv = {VOKGEN_PATH};
  const std::vector<std::string> asOther = {"setpriv", "--reuid=65534", "--regid=65534",
                                            "--clear-groups"};
  if (way.way == Fallback::kNoReadRight) {
    std::vector<std::string> reach = asOther;
    reach.insert(reach.end(), {"sh", "-c", "cd \"$0\"", top});
    if (RunProgram(reach, "/").exitStatus != 0) {
      GTEST_SKIP() << "user 65534 cannot reach " << top
                   << " (TMPDIR below a directory only its owner may enter): give TMPDIR "
                      "a path every user may pass through";
    }
    ASSERT_EQ(chmod(branch.c_str(), 0777), 0);
    ASSERT_EQ(RunProgram({VOKGEN_PATH}, top).exitStatus, 0);
    for (const char* name : kCaseNames) {
      ASSERT_EQ(chown((top + "/" + name).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod((top + "/vok9.in").c_str(), 0200), 0);
    argv = asOther;
    argv.push_back(VOKGEN_PATH);
  } else if (way.way == Fallback::kNoProc) {
    argv = {"unshare",
            "-m",
            "--propagation",
            "unchanged",
            "sh",
            "-c",
            "mount --make-private /proc && umount -l /proc && exec \"$0\"",
            VOKGEN_PATH};
  }
  TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  // A sanitizer's leak check needs /proc too.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  const ProgramRun run = RunProgram(argv, top, options);
  // Without /proc a sanitizer's runtime says so, in lines of its own.
  std::string errors;
  std::istringstream lines(ReadFile(aside.File("errors")));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("==", 0) != 0) errors += line + "\n";
  }
  if (run.exitStatus != 0 &&
      (errors.rfind("unshare: ", 0) == 0 || errors.rfind("mount: ", 0) == 0 ||
       errors.rfind("umount: ", 0) == 0)) {
    GTEST_SKIP() << "no mount namespace of its own without /proc here: " << errors;
  }
  EXPECT_EQ(run.exitStatus, 0) << errors;
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(errors, "");
  for (const char* name : kCaseNames) {
    EXPECT_EQ(Sha256(branch + "/" + name), kDigests.at(name)) << name;
  }
}

std::string FallbackName(const testing::TestParamInfo<FallbackInfo>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryWay, FuseFallbackTest, testing::ValuesIn(kFallbacks),
                         FallbackName);

// On btrfs the kernel's lock lines name the filesystem's device for every
// subvolume, every subvolume's root is inode 256, and a snapshot keeps its
// origin's inode numbers: a lock the caller holds on another of them shows
// the numbers of the run's own directory. It is never the run's lock: with
// the run's directory held by another process, a caller's lock on the
// other directory, handed on (`flock A vokgen`) or kept (`flock -o A`),
// makes the run wait, not go ahead beside the holder, nor stop with 35.
// The caller's lock on the run's own subvolume is still its own.
TEST(BtrfsTest, SubvolumesAndSnapshotsShareNoLock) {
  if (!OnPath("flock") || !OnPath("btrfs")) {
    GTEST_SKIP()
        << "flock(1) or btrfs(8) not installed (Debian: util-linux, btrfs-progs)";
  }
  const Filesystem fs(kKinds[1]);
  if (!fs.why().empty()) GTEST_SKIP() << fs.why();
  std::string why;
  ASSERT_TRUE(Command({"btrfs", "-q", "subvolume", "create", fs.File("run")}, why))
      << why;
  ASSERT_TRUE(Command({"btrfs", "-q", "subvolume", "create", fs.File("other")}, why))
      << why;
  ASSERT_TRUE(Command(
      {"btrfs", "-q", "subvolume", "snapshot", fs.File("run"), fs.File("snapshot")}, why))
      << why;
  const std::string run = fs.File("run");
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  {
    const ProgramRun own =
        RunProgram({"timeout", "60", "flock", ".", VOKGEN_PATH}, run, options);
    EXPECT_EQ(own.exitStatus, 0) << ReadFile(aside.File("errors"));
    for (const char* name : kCaseNames) unlink((run + "/" + name).c_str());
  }
  // One process, which the test's end kills, lock and all.
  const RunningProgram holder(
      {"sh", "-c", "exec 9<\"$0\" && flock 9 && exec sleep 120", run}, "/", RunOptions{});
  // The limit only guards against a hang.
  for (int tries = 0; tries < 9000 && !LockedByAnother(run); ++tries) usleep(10000);
  ASSERT_TRUE(LockedByAnother(run));
  for (const char* other : {"other", "snapshot"}) {
    for (const char* form : {"", "-o"}) {
      SCOPED_TRACE(std::string("flock ") + form + " " + other);
      std::vector<std::string> argv = {"flock"};
      if (*form != '\0') argv.push_back(form);
      // The run is ended below the caller, whose lock is on another
      // directory and ends with it.
      for (const std::string& arg : {fs.File(other), std::string("timeout"),
                                     std::string("100"), std::string(VOKGEN_PATH)}) {
        argv.push_back(arg);
      }
      // Ended once it waits on the lock, as if its timeout had run out.
      RunningProgram waiting(argv, run, options);
      const int blocked = BlockedDescendant(waiting.pid(), ProgramName(VOKGEN_PATH));
      EXPECT_NE(blocked, 0);
      TimeOutAbove(waiting.pid(), blocked);
      const ProgramRun waited = waiting.Finish();
      const std::string errors = ReadFile(aside.File("errors"));
      EXPECT_EQ(waited.exitStatus, 124) << "it waited until the timeout: " << errors;
      EXPECT_EQ(waited.output, "");
      EXPECT_EQ(errors, "vokgen: waiting for another run in this directory to end\n");
      EXPECT_EQ(ListDir(run), std::vector<std::string>{});
    }
  }
}

class ViewTest : public FilesystemTest {};

// A view gives a file an identity of its own, so that the case file opened
// through it is not known for the earlier one until emptying it empties
// that one: the run stops there, and never exits 0 over a wrong file.
// Each way round: the run in the plain directory with the later name a
// link into the view, and the run in the view with a link out of it.
TEST_P(ViewTest, ViewOfAnEarlierCaseFileStopsTheRun) {
  struct Alias {
    const char* earlier;
    const char* later;
  };
  for (const bool inView : {false, true}) {
    for (const Alias& alias :
         {Alias{"vok9.in", "vok10.in"}, Alias{"vok10.in", "vok11.in"}}) {
      SCOPED_TRACE(std::string(alias.later) + (inView ? ", run in the view" : ""));
      // Made anew: an overlay is not to see its upper directory change
      // under it while mounted, and may show the files of the last pass
      // wrongly.
      fs_ = std::make_unique<Filesystem>(GetParam());
      ASSERT_EQ(fs_->why(), "");
      const bool overlay = GetParam().kind == Kind::kOverlay;
      const std::string plain = overlay ? fs_->upper() : fs_->source();
      const std::string view = fs_->top();
      const std::string& runDir = inView ? view : plain;
      const std::string& other = inView ? plain : view;
      ASSERT_EQ(symlink((other + "/" + alias.earlier).c_str(),
                        (runDir + "/" + alias.later).c_str()),
                0);
      RunOptions options;
      options.stderrPath = aside_.File("errors");
      const ProgramRun run = RunProgram({VOKGEN_PATH}, runDir, options);
      EXPECT_EQ(run.exitStatus, 17) << Errors();
      EXPECT_EQ(run.output, "Runtime error 017 at 0001:0001.\r\n");
      EXPECT_EQ(Errors(), std::string("vokgen: creating ") + alias.later + ": it is " +
                              alias.earlier +
                              ", which this run has written, under another name (a view "
                              "of it): emptying " +
                              alias.later + " emptied " + alias.earlier + " (" +
                              alias.later +
                              " is left empty; once the cause is gone, running vokgen "
                              "again restores it)\n");
    }
  }
}

std::string KindName(const testing::TestParamInfo<KindInfo>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FilesystemTest, testing::ValuesIn(kKinds), KindName);
INSTANTIATE_TEST_SUITE_P(EveryView, ViewTest, testing::ValuesIn(kViewKinds), KindName);

}  // namespace
