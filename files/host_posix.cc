// The host side of host.h for POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "files/host.h"
#include "files/text_file.h"

namespace {

int CodeFromErrno() { return CodeFromHostError(static_cast<unsigned long>(errno)); }

}  // namespace

int PrepareProcess() {
  if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) return CodeFromErrno();
  if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return CodeFromErrno();
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, so that is what open gives.
    if (open("/dev/null", O_RDWR) < 0) return CodeFromErrno();
  }
  return 0;
}

int LockWorkingDirectory() {
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that may be written but not read: no lock to be had.
  if (directory < 0) return 0;
  if (flock(directory, LOCK_EX) != 0) {
    // No locks on this filesystem; NFS refuses an exclusive lock through a
    // descriptor opened for reading, and a directory opens no other way.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL || errno == EBADF) {
      return close(directory) != 0 ? CodeFromErrno() : 0;
    }
    return CodeFromErrno();
  }
  // The descriptor stays open, and the lock with it, until the process ends.
  return 0;
}
