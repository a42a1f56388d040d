#include "tests/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/vokgen-test-XXXXXX";
  // mkdtemp replaces the X's in the buffer itself, so the path is known only after it returns.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

WorkingDirectory::WorkingDirectory(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() { std::filesystem::current_path(previous_); }

Mount::Mount(const std::string& dir, bool readOnly, const std::string& options)
    : dir_(dir) {
  const unsigned long flags = readOnly ? MS_RDONLY : 0;
  // A failed mount is recorded, not thrown, and the destructor then leaves the directory alone.
  mounted_ = mount("vokgen-test", dir.c_str(), "tmpfs", flags, options.c_str()) == 0;
}

Mount::~Mount() {
  if (mounted_) umount(dir_.c_str());
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "";
  std::size_t start = 0;
  // With "a:b" (size 3) start goes 0, 2, 4: the entry after the last colon is still tried, then
  // the loop ends.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

namespace {

// A test run as root mounts small filesystems of its own. In a mount
// namespace of the test process's own, nobody else sees them, and each
// goes with the process, however it ends: even a test a timeout kills
// leaves no mount behind. As another user nothing is mounted, and nothing
// needs doing.
[[maybe_unused]] const bool kMountsPrivate = [] {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

// Runs in the forked child and never returns: 126 means the setup failed, 127 that the exec did.
// _exit skips the exit handlers and stdio buffers copied from the parent.
[[noreturn]] void StartChild(const std::vector<std::string>& argv, const std::string& dir,
                             const RunOptions& options, int output) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int nothing = open("/dev/null", O_RDONLY);
  if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0) _exit(126);
  if (dup2(output, STDOUT_FILENO) < 0) _exit(126);
  if (nothing != STDIN_FILENO) close(nothing);
  if (output != STDOUT_FILENO) close(output);
  if (options.closeStdin) close(STDIN_FILENO);
  if (options.closeStdout) close(STDOUT_FILENO);
  if (options.closeStderr) close(STDERR_FILENO);
  if (!options.stderrPath.empty()) {
    const int errors =
        open(options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) _exit(126);
    close(errors);
  }
  // A negative value leaves the limit as inherited; otherwise soft and hard limits are both set.
  const auto setLimit = [](auto resource, long bytes) {
    if (bytes < 0) return;
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (setrlimit(resource, &limit) != 0) _exit(126);
  };
  setLimit(RLIMIT_FSIZE, options.fileSizeLimit);
  setLimit(RLIMIT_STACK, options.stackLimit);
  // putenv keeps the pointer rather than a copy; the strings live in the child's copy of options
  // until the exec.
  for (const std::string& setting : options.environment) {
    if (putenv(const_cast<char*>(setting.c_str())) != 0) _exit(126);
  }
  // The child starts with the signal dispositions a shell would give it.
  signal(SIGPIPE, SIG_DFL);
  // An ignored signal stays ignored across exec, so the reset has to come before it.
  signal(SIGXFSZ, SIG_DFL);
  // Comes after stderrPath is opened, so a relative stderrPath is resolved from the parent's
  // directory, but a relative program path from dir.
  if (chdir(dir.c_str()) != 0) _exit(126);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& argv,
                               const std::string& dir, const RunOptions& options) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
  // A dead pipe's reader is gone before the child starts: closed after the
  // fork, a quick child could still write into it.
  if (options.deadPipeStdout) {
    close(pipeEnds[0]);
    pipeEnds[0] = -1;
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (pipeEnds[0] >= 0) close(pipeEnds[0]);
    StartChild(argv, dir, options, pipeEnds[1]);
  }
  // While the parent held this write end, the read in Finish would never reach end of file.
  close(pipeEnds[1]);
  output_ = pipeEnds[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Finish();
  }
}

// Output is drained before the wait, since a child blocked on a full pipe would never exit. After
// a death by signal exitStatus stays -1; after a normal exit signal stays 0.
ProgramRun RunningProgram::Finish() {
  ProgramRun run{-1, 0, ""};
  if (output_ >= 0) {
    char chunk[4096];
    for (;;) {
      const ssize_t got = read(output_, chunk, sizeof chunk);
      if (got <= 0) break;
      run.output.append(chunk, static_cast<std::size_t>(got));
    }
    close(output_);
    output_ = -1;
  }
  int status = 0;
  if (waitpid(pid_, &status, 0) != pid_) throw std::runtime_error("waitpid failed");
  // Marks the child as reaped, so the destructor neither kills nor waits again.
  pid_ = -1;
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& dir,
                      const RunOptions& options) {
  RunningProgram program(argv, dir, options);
  return program.Finish();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

// lstat does not follow links, so a dangling symlink counts as existing.
bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

bool OnFuse(const std::string& path) {
  struct statfs info {};
  constexpr long kFuseMagic = 0x65735546;
  return statfs(path.c_str(), &info) == 0 && static_cast<long>(info.f_type) == kFuseMagic;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no set order; sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

bool LockedByAnother(const std::string& dir) {
  const int probe = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (probe < 0) return false;
  const bool held = flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(probe);
  return held;
}

namespace {

// The limit on a wait for a state, which only guards against a hang: far
// past what the slowest machine takes, and within ctest's timeout.
constexpr auto kHangGuard = std::chrono::seconds(90);

// A process now in /proc: its parent, its command name and its state.
struct ProcessEntry {
  int pid;
  int parent;
  std::string name;
  char state;  // 'Z' once it has ended, until it is waited for
};

// The entry of the process named by PID, a directory name in /proc; false
// if there is none, or no longer.
bool ReadProcessEntry(const std::string& pid, ProcessEntry* entry) {
  char text[1024];
  const int file = open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  const ssize_t got = read(file, text, sizeof text);
  close(file);
  if (got <= 0) return false;
  const std::string stat(text, static_cast<std::size_t>(got));
  // "PID (NAME) STATE PPID ...": the name may hold spaces and ')'.
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return false;
  }
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  int parent = 0;
  if (!(rest >> state >> parent)) return false;
  *entry = {std::atoi(pid.c_str()), parent, stat.substr(open + 1, close - open - 1),
            state.empty() ? '?' : state[0]};
  return true;
}

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> all;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and the read: then it is gone.
    ProcessEntry found{};
    if (ReadProcessEntry(pid, &found)) all.push_back(found);
  }
  return all;
}

// Whether process PID shows as a waiter in the kernel's list of locks:
// "N: -> FLOCK ADVISORY WRITE PID MAJ:MIN:INODE 0 EOF".
bool ListedAsWaiter(int pid) {
  std::istringstream lines(ReadFile("/proc/locks"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string number;
    std::string arrow;
    std::string kind;
    std::string advisory;
    std::string mode;
    long holder = 0;
    if (fields >> number >> arrow >> kind >> advisory >> mode >> holder &&
        arrow == "->" && holder == pid) {
      return true;
    }
  }
  return false;
}

std::vector<int> NamedBelow(const std::vector<ProcessEntry>& all, int pid,
                            const std::string& name) {
  std::vector<int> found;
  std::vector<int> level = {pid};
  while (!level.empty()) {
    std::vector<int> next;
    for (const ProcessEntry& entry : all) {
      if (std::find(level.begin(), level.end(), entry.parent) == level.end()) continue;
      next.push_back(entry.pid);
      if (entry.name == name.substr(0, 15)) found.push_back(entry.pid);
    }
    level = next;
  }
  return found;
}

bool Ended(const std::vector<ProcessEntry>& all, int pid) {
  for (const ProcessEntry& entry : all) {
    if (entry.pid == pid) return entry.state == 'Z';
  }
  return true;
}

}  // namespace

bool BlocksOnALock(int pid) {
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  while (!ListedAsWaiter(pid)) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

bool StopAndContinue(int pid) {
  if (kill(pid, SIGSTOP) != 0) return false;
  // Stopped ('T'), or stopped for a tracer ('t'); a run that has ended
  // meanwhile ('Z', or gone once waited for) is not waited on.
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  for (ProcessEntry entry{}; ReadProcessEntry(std::to_string(pid), &entry) &&
                             entry.state != 'T' && entry.state != 't' &&
                             entry.state != 'Z';) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return kill(pid, SIGCONT) == 0;
}

std::vector<int> DescendantsNamed(int pid, const std::string& name) {
  return NamedBelow(ListProcesses(), pid, name);
}

std::string ProgramName(const std::string& path) {
  return std::filesystem::path(path).filename().string().substr(0, 15);
}

int BlockedDescendant(int pid, const std::string& name) {
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  for (;;) {
    const std::vector<ProcessEntry> all = ListProcesses();
    for (const int found : NamedBelow(all, pid, name)) {
      if (ListedAsWaiter(found)) return found;
    }
    // A run that stopped instead never waits.
    if (Ended(all, pid) || std::chrono::steady_clock::now() > giveUp) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int OpenFifoReader(const std::string& path, int pid) {
  // Opened without waiting for a writer; then polled until the writer has
  // come and written, or come and gone (a hang-up once it was there), or
  // the process has ended without ever coming.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) return -1;
  const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
  const auto come = [reader](int wait) {
    pollfd ready{reader, POLLIN, 0};
    return poll(&ready, 1, wait) > 0 && (ready.revents & (POLLIN | POLLHUP)) != 0;
  };
  while (!come(10)) {
    // A writer that came and went just before the process ended shows
    // once more after it.
    const bool ended = Ended(ListProcesses(), pid);
    if ((ended && !come(0)) || std::chrono::steady_clock::now() > giveUp) {
      close(reader);
      return -1;
    }
    if (ended) break;
  }
  const int flags = fcntl(reader, F_GETFL);
  if (flags < 0 || fcntl(reader, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(reader);
    return -1;
  }
  return reader;
}

void TimeOutAbove(int root, int blocked) {
  const std::vector<ProcessEntry> all = ListProcesses();
  const auto find = [&all](int pid) -> const ProcessEntry* {
    for (const ProcessEntry& entry : all) {
      if (entry.pid == pid) return &entry;
    }
    return nullptr;
  };
  // The timeout that watches the blocked process: its nearest ancestor of
  // that name, up to ROOT.
  for (const ProcessEntry* at = blocked != 0 ? find(blocked) : nullptr; at != nullptr;
       at = at->pid == root ? nullptr : find(at->parent)) {
    if (at->name == "timeout") {
      kill(at->pid, SIGALRM);
      return;
    }
  }
  // None blocked: the innermost timeout below ROOT, or ROOT itself.
  std::vector<int> timeouts;
  const ProcessEntry* const top = find(root);
  if (top != nullptr && top->name == "timeout") timeouts.push_back(root);
  for (const int below : NamedBelow(all, root, "timeout")) timeouts.push_back(below);
  // timeout(1) takes SIGALRM for its own time running out.
  if (!timeouts.empty()) kill(timeouts.back(), SIGALRM);
}

std::string PreloadSetting(const std::string& built) {
  if (built.find_first_of(" :") == std::string::npos) return "LD_PRELOAD=" + built;
  static const TempDir aside;
  const std::string copy = aside.File(std::filesystem::path(built).filename().string());
  if (!Exists(copy)) std::filesystem::copy_file(built, copy);
  return "LD_PRELOAD=" + copy;
}

std::string Sha256(const std::string& path) {
  const ProgramRun run = RunProgram({"sha256sum", "-b", path}, "/");
  if (run.exitStatus != 0 || run.output.size() < 64) {
    throw std::runtime_error("sha256sum failed on " + path);
  }
  // A SHA-256 digest is 256 bits, or 64 hex digits; the file name that follows is cut off.
  return run.output.substr(0, 64);
}
