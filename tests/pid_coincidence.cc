// A run in a nested pid namespace that uses its parent's /proc, whose pid
// is the same inside and out, and whose parent's pid inside is PARENT_PID:
// the world where a pid that matches would pass /proc as the run's own,
// and the run would read process PARENT_PID outside as its parent. Needs
// root (clone3 with set_tid, Linux 5.5 on).
// Usage: vokgen_pid_coincidence PARENT_PID RUN_PID PROGRAM [ARGUMENT ...]
//   exits with PROGRAM's status; 125 where the namespace or a pid cannot be
//   had (RUN_PID taken meanwhile, say).
#include <linux/sched.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// A child with the pids TIDS, innermost first (COUNT of them, 0 for any),
// in a new pid namespace when FLAGS says so.
pid_t Clone(std::uint64_t flags, pid_t* tids, std::size_t count) {
  clone_args args{};
  args.flags = flags;
  args.exit_signal = SIGCHLD;
  args.set_tid = reinterpret_cast<std::uint64_t>(tids);
  args.set_tid_size = count;
  return static_cast<pid_t>(syscall(SYS_clone3, &args, sizeof args));
}

int WaitFor(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 125;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs(
        "usage: vokgen_pid_coincidence PARENT_PID RUN_PID PROGRAM [ARGUMENT ...]\n",
        stderr);
    return 2;
  }
  pid_t parentPid[1] = {static_cast<pid_t>(std::atol(argv[1]))};
  const auto runPid = static_cast<pid_t>(std::atol(argv[2]));
  pid_t runPids[2] = {runPid, runPid};
  // The namespace's first process, then the run's parent, then the run.
  const pid_t first = Clone(CLONE_NEWPID, nullptr, 0);
  if (first < 0) {
    std::perror("vokgen_pid_coincidence: a pid namespace");
    return 125;
  }
  if (first > 0) return WaitFor(first);
  const pid_t parent = Clone(0, parentPid, 1);
  if (parent < 0) {
    std::perror("vokgen_pid_coincidence: the parent's pid");
    return 125;
  }
  if (parent > 0) return WaitFor(parent);
  const pid_t run = Clone(0, runPids, 2);
  if (run < 0) {
    std::perror("vokgen_pid_coincidence: the run's pid");
    return 125;
  }
  if (run > 0) return WaitFor(run);
  execvp(argv[3], argv + 3);
  std::perror("vokgen_pid_coincidence: exec");
  return 125;
}
