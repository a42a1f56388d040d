// The host side of host.h for POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>

#include "files/host.h"
#include "files/text_file.h"

#ifdef __linux__
#include <dirent.h>
#endif

const char kWaitingLine[] = "vokgen: waiting for another run in this directory to end\n";

namespace {

int CodeFromErrno() { return CodeFromHostError(static_cast<unsigned long>(errno)); }

// The failures that mean the filesystem has no lock to give: no locks at
// all, or (NFS) none through a descriptor opened for reading, which is the
// only way a directory opens.
bool NoLockToBeHad(int number) {
  return number == ENOLCK || number == EOPNOTSUPP || number == EINVAL || number == EBADF;
}

#ifdef __linux__
// Whether descriptor NUMBER, inherited from whoever started the process,
// is open on the directory DIRECTORY and its open file holds the exclusive
// flock: the kernel lists that file's own locks in /proc/self/fdinfo. A
// descriptor that merely is open on the directory does not count: taking
// the lock through it would leave the lock behind with the parent.
bool HoldsInheritedLock(int number, const struct stat& directory) {
  struct stat info {};
  if (fstat(number, &info) != 0) return false;
  if (info.st_dev != directory.st_dev || info.st_ino != directory.st_ino) return false;
  static char path[64] = "/proc/self/fdinfo/";
  constexpr std::size_t kPrefix = sizeof "/proc/self/fdinfo/" - 1;
  *std::to_chars(path + kPrefix, path + sizeof path - 1, number).ptr = '\0';
  const int infoFile = open(path, O_RDONLY | O_CLOEXEC);
  if (infoFile < 0) return false;
  static char text[4096];
  const ssize_t got = read(infoFile, text, sizeof text - 1);
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(infoFile));
  if (got <= 0) return false;
  text[got] = '\0';
  // One line a lock: "lock:\t1: FLOCK  ADVISORY  WRITE 5395 fe:00:247066 0 EOF".
  for (char* line = std::strstr(text, "lock:"); line != nullptr;
       line = std::strstr(line + 1, "lock:")) {
    char* const end = std::strchr(line, '\n');
    if (end != nullptr) *end = '\0';
    const bool exclusiveFlock = std::strstr(line, " FLOCK ") != nullptr &&
                                std::strstr(line, " WRITE ") != nullptr;
    if (end == nullptr || exclusiveFlock) return exclusiveFlock;
    line = end;
  }
  return false;
}

// Whether any descriptor of this process, other than OWN, holds the lock
// on the directory OWN is open on.
bool InheritedLockHolds(int own) {
  struct stat directory {};
  if (fstat(own, &directory) != 0) return false;
  const int list = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list < 0) return false;
  static char entries[8192];
  bool held = false;
  for (;;) {
    const ssize_t got = getdents64(list, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got && !held;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* const name = entry->d_name;
      int number = -1;
      // "." and ".." are no descriptors.
      if (std::from_chars(name, name + std::strlen(name), number).ec != std::errc{}) {
        continue;
      }
      if (number != own && number != list) held = HoldsInheritedLock(number, directory);
    }
    if (held) break;
  }
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(list));
  return held;
}
#else
// Elsewhere the host does not say which open file holds a lock.
bool InheritedLockHolds(int /*own*/) { return false; }
#endif

}  // namespace

int IgnoreWriteSignals() {
  if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) return CodeFromErrno();
  if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return CodeFromErrno();
  return 0;
}

int OpenStandardDescriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, so that is what open gives.
    if (open("/dev/null", O_RDWR) < 0) return CodeFromErrno();
  }
  return 0;
}

int LockWorkingDirectory() {
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    // A directory that may be written but not read: no lock to be had.
    return errno == EACCES ? 0 : CodeFromErrno();
  }
  // On success the descriptor stays open, and the lock with it, until the
  // process ends.
  if (flock(directory, LOCK_EX | LOCK_NB) == 0) return 0;
  if (errno == EWOULDBLOCK) {
    // Started under `flock . vokgen`: the lock is already this run's.
    if (InheritedLockHolds(directory)) return close(directory) != 0 ? CodeFromErrno() : 0;
    // Say so, or a wait looks like a hang. Nobody may be listening.
    static_cast<void>(WriteStandardError(kWaitingLine, sizeof kWaitingLine - 1));
    if (flock(directory, LOCK_EX) == 0) return 0;
  }
  if (NoLockToBeHad(errno)) return close(directory) != 0 ? CodeFromErrno() : 0;
  return CodeFromErrno();
}
