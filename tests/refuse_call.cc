// Runs a program under a seccomp filter that refuses one system call with
// an error number, as a sandbox or a container profile that does not know
// the call refuses it; every other call goes through.
// Usage: vokgen_refuse_call CALL ERRNO PROGRAM [ARGUMENT ...]
//   CALL is statx, fallocate, getrandom or fadvise64; exits 125 where no
//   filter can be set (not Linux on x86-64, or seccomp refused).
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: vokgen_refuse_call CALL ERRNO PROGRAM [ARGUMENT ...]\n", stderr);
    return 2;
  }
#if defined(__x86_64__)
  struct Call {
    const char* name;
    long number;
  };
  const Call calls[] = {{"statx", SYS_statx},
                        {"fallocate", SYS_fallocate},
                        {"getrandom", SYS_getrandom},
                        {"fadvise64", SYS_fadvise64}};
  long number = -1;
  for (const Call& call : calls) {
    if (std::strcmp(call.name, argv[1]) == 0) number = call.number;
  }
  if (number < 0) {
    std::fprintf(stderr, "vokgen_refuse_call: no such call here: %s\n", argv[1]);
    return 2;
  }
  const auto error = static_cast<unsigned>(std::atoi(argv[2])) & SECCOMP_RET_DATA;
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]),
                    program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    std::perror("vokgen_refuse_call: seccomp");
    return 125;
  }
  execvp(argv[3], argv + 3);
  std::perror("vokgen_refuse_call: exec");
  return 125;
#else
  std::fputs("vokgen_refuse_call: only on x86-64\n", stderr);
  return 125;
#endif
}
