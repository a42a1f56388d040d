// Counts the user-space instructions a program runs, by single-stepping it
// under ptrace: slow (each instruction is a round trip through the kernel,
// and a string instruction counts once for each of its repeats), but it
// sees every instruction set, where valgrind hides AVX-512 from the program.
// Usage: vokgen_count_instructions PROGRAM [ARG ...]; prints the count, and
// exits with the program's status.
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARG ...]\n", argv[0]);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(127);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  // Stopped at the exec; from there on, one instruction at a time.
  if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
    std::fprintf(stderr, "%s: %s did not start\n", argv[0], argv[1]);
    return 2;
  }
  unsigned long long count = 0;
  for (;;) {
    if (ptrace(PTRACE_SINGLESTEP, child, nullptr, nullptr) != 0) {
      std::perror("ptrace");
      return 2;
    }
    if (waitpid(child, &status, 0) != child) {
      std::perror("waitpid");
      return 2;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    ++count;
  }
  std::printf("%llu\n", count);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
