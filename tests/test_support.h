// Helpers shared by the tests: scratch directories, whole files, and runs
// of a real program with its standard output and exit status.
#ifndef VOKGEN_TESTS_TEST_SUPPORT_H_
#define VOKGEN_TESTS_TEST_SUPPORT_H_

#include <string>
#include <vector>

// A fresh empty directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes the current directory DIR for as long as it lives.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string previous_;
};

// A tmpfs of its own mounted on DIR for as long as it lives, read-only if
// asked; mounted() is false where mounting is not allowed (not root).
class Mount {
 public:
  Mount(const std::string& dir, bool readOnly, const std::string& options);
  ~Mount();
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_;
};

struct ProgramRun {
  int exitStatus;  // -1 when the program did not exit normally
  int signal;      // the signal that ended it, or 0
  std::string output;
};

// How a program is started; by default with standard input on /dev/null,
// standard output read back, and the environment as it is.
struct RunOptions {
  std::vector<std::string> environment;  // NAME=VALUE, added
  bool closeStdin = false;
  bool closeStdout = false;
  bool closeStderr = false;
  bool deadPipeStdout = false;  // a pipe whose reader has gone
  long fileSizeLimit = -1;      // bytes, or -1 for none
  long stackLimit = -1;         // bytes, or -1 for none
  std::string stderrPath;       // standard error goes to this file, if set
};

// A program running in the background until Finish.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const std::string& dir,
                 const RunOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  int pid() const { return pid_; }
  // Reads its output to the end and waits for it.
  ProgramRun Finish();

 private:
  int pid_;
  int output_;  // read end of its standard output, or -1
};

// Runs ARGV (argv[0] looked up on PATH) in DIR and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                      const RunOptions& options = {});

// Whether PROGRAM is an executable in one of the directories of PATH.
bool OnPath(const std::string& program);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
// Whether PATH lies on a FUSE filesystem, where the program truncates and
// reads back its case files as it does nowhere else.
bool OnFuse(const std::string& path);
// Whether another process holds the flock on DIR: a try from here fails.
bool LockedByAnother(const std::string& dir);
// Waits until process PID is blocked on a lock, as the kernel's list of
// locks shows its waiters; false if it never is (the wait is bounded only
// to guard against a hang).
bool BlocksOnALock(int pid);
// Stops process PID, waits until the kernel shows it stopped (or ended),
// and continues it; false if a signal could not be sent or it never
// stopped (the wait is bounded only against a hang).
bool StopAndContinue(int pid);
// The processes below PID, nearest first, whose command name (as the
// kernel keeps it, at most 15 bytes) is NAME.
std::vector<int> DescendantsNamed(int pid, const std::string& name);
// The command name the kernel keeps for the program at PATH.
std::string ProgramName(const std::string& path);
// Waits until some process below PID named NAME is blocked on a lock, and
// gives its pid; 0 at once if PID ends first.
int BlockedDescendant(int pid, const std::string& name);
// Ends the timeout(1) that watches process BLOCKED (its nearest ancestor of
// that name, up to ROOT) as if its time had run out: it ends its command
// and exits 124. With BLOCKED 0, the innermost timeout at or below ROOT.
// A run held waiting is ended once the test has seen what it waits for,
// never by the clock.
void TimeOutAbove(int root, int blocked);
// The read end of the FIFO at PATH, blocking as a plain open's is, once
// process PID has written to it or opened and closed it; -1 if PID ends
// without opening it (a plain open would wait for ever). The wait is
// bounded only against a hang.
int OpenFifoReader(const std::string& path, int pid);
// The names in DIR, sorted.
std::vector<std::string> ListDir(const std::string& dir);
// Set where AddressSanitizer is built in, which cannot share a process
// with a preloaded library.
#if defined(__SANITIZE_ADDRESS__)
#define VOKGEN_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOKGEN_UNDER_ASAN 1
#endif
#endif

// The setting that preloads the library at path BUILT. LD_PRELOAD splits
// its list at spaces and colons, so a library built in a tree whose path
// has one (the tree may be anywhere) is preloaded from a copy in a scratch
// directory.
std::string PreloadSetting(const std::string& built);
// Lowercase hex SHA-256 of a file, from coreutils' sha256sum.
std::string Sha256(const std::string& path);

#endif  // VOKGEN_TESTS_TEST_SUPPORT_H_
