// The host for POSIX systems (host.h). Each routine makes its system call
// and checks it on the next line; nothing is retried, except that a write
// that stored part of its bytes goes on with the rest.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <cwctype>

#include "host/host.h"
#include "host/host_failure.h"
#include "host/host_lock.h"
#include "host/kernel_text.h"
#include "host/text_builder.h"

#ifdef __linux__
#include <dirent.h>
#include <sys/random.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#else
#include <cstdlib>
#endif

int CodeFromHostError(unsigned long number) {
  int code = ExitCodeFrom(number);
  if (number == ENOSPC) code = kDiskFullCode;
#ifdef EDQUOT
  if (number == EDQUOT) code = kDiskFullCode;
#endif
  return KeepHostFailure(number, code);
}

namespace {

int CodeFromErrno() { return CodeFromHostError(static_cast<unsigned long>(errno)); }

int Descriptor(HostHandle handle) { return static_cast<int>(handle); }

void IdentityOf(const struct stat& info, FileIdentity& identity) {
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.links = static_cast<std::uint64_t>(info.st_nlink);
  identity.regular = S_ISREG(info.st_mode);
}

}  // namespace

// Files.

int CreateHostFile(const char* name, HostHandle& handle) {
  // O_APPEND: a neighbour's cut while the file is written leaves it short
  // for good, which its size then shows; written at an offset of the
  // run's own, it would grow back to full length around a hole.
  const int descriptor = open(name, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (descriptor < 0) return CodeFromErrno();
  handle = descriptor;
  return 0;
}

int EmptyHostFile(HostHandle handle) {
  struct stat info {};
  if (fstat(Descriptor(handle), &info) != 0) return CodeFromErrno();
  if (!S_ISREG(info.st_mode)) return 0;
  if (ftruncate(Descriptor(handle), 0) != 0) return CodeFromErrno();
  return 0;
}

int CreateFreshHostFile(const char* name, HostHandle& handle) {
  if (unlink(name) != 0 && errno != ENOENT) return CodeFromErrno();
  // O_EXCL never follows a link: one planted after the unlink fails here.
  const int descriptor = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (descriptor < 0) return CodeFromErrno();
  handle = descriptor;
  // The file is read back by name: whatever the umask took away, its
  // owner may read and write it.
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return CodeFromErrno();
  const mode_t ownerReadWrite = S_IRUSR | S_IWUSR;
  if ((info.st_mode & ownerReadWrite) != ownerReadWrite &&
      fchmod(descriptor, (info.st_mode & 07777) | ownerReadWrite) != 0) {
    return CodeFromErrno();
  }
  return 0;
}

int OpenHostFile(const char* name, HostHandle& handle) {
  // A FIFO put under the name would make a plain open wait for a writer
  // that never comes; IdentifyHostFile then tells that it is no regular
  // file.
  const int descriptor = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return CodeFromErrno();
  handle = descriptor;
  return 0;
}

int HostWrite(HostHandle handle, const char* data, std::size_t length) {
  // A pipe whose writer is stopped and continued, or a limit reached part
  // way, stores part of a block; the rest goes in the next call, and only
  // a call that fails, or stores nothing, ends the write.
  while (length > 0) {
    const ssize_t written = write(Descriptor(handle), data, length);
    if (written < 0) return CodeFromErrno();
    if (written == 0) return ProgramCode(kDiskFullCode);
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

int HostRead(HostHandle handle, char* data, std::size_t capacity, std::size_t& got) {
  const ssize_t count = read(Descriptor(handle), data, capacity);
  if (count < 0) return CodeFromErrno();
  got = static_cast<std::size_t>(count);
  return 0;
}

int CloseHostFile(HostHandle handle) {
  if (close(Descriptor(handle)) != 0) return CodeFromErrno();
  return 0;
}

namespace {

// Which file NAME (relative to DIRECTORY, or "" for DIRECTORY itself with
// AT_EMPTY_PATH in FLAGS) is, a link followed as an open follows it. Asked
// of the filesystem itself: a FUSE or network filesystem may otherwise
// answer from what it last heard, a size since changed through another
// name among it. Where a sandbox refuses statx (ENOSYS, or EPERM from an
// older container profile; the C library's own stand-in for a missing
// statx refuses the forced sync with EINVAL), a plain stat, as the C
// library's other tools fall back to: its size a FUSE kernel may give from
// what it last heard.
int IdentifyAt(int directory, const char* name, int flags, FileIdentity& identity) {
#ifdef __linux__
  struct statx info {};
  if (statx(directory, name, flags | AT_STATX_FORCE_SYNC,
            STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE, &info) == 0) {
    identity.volume = makedev(info.stx_dev_major, info.stx_dev_minor);
    identity.index = info.stx_ino;
    identity.size = info.stx_size;
    identity.links = info.stx_nlink;
    identity.regular = S_ISREG(info.stx_mode);
    return 0;
  }
  if (errno != ENOSYS && errno != EPERM && errno != EINVAL) return CodeFromErrno();
#endif
  struct stat plain {};
  if (fstatat(directory, name, &plain, flags) != 0) return CodeFromErrno();
  IdentityOf(plain, identity);
  return 0;
}

}  // namespace

int IdentifyHostFile(HostHandle handle, FileIdentity& identity) {
#ifdef __linux__
  return IdentifyAt(Descriptor(handle), "", AT_EMPTY_PATH, identity);
#else
  struct stat info {};
  if (fstat(Descriptor(handle), &info) != 0) return CodeFromErrno();
  IdentityOf(info, identity);
  return 0;
#endif
}

int IdentifyHostName(const char* name, FileIdentity& identity) {
  return IdentifyAt(AT_FDCWD, name, 0, identity);
}

// A duplicate shares the open file itself, so nothing can come between the
// file and its pin; the name is for hosts that must reopen it.
int PinHostFile(HostHandle handle, const char* /*name*/, HostHandle& pin) {
  const int descriptor = fcntl(Descriptor(handle), F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return CodeFromErrno();
  pin = descriptor;
  return 0;
}

int IdentifyHostFileSystem(HostHandle handle, FileSystemKind& kind) {
  kind = FileSystemKind::kOther;
#ifdef __linux__
  struct statfs info {};
  if (fstatfs(Descriptor(handle), &info) != 0) return CodeFromErrno();
  // The superblocks' magic numbers (linux/magic.h); ext2 and ext3 share
  // ext4's, and are driven by ext4 today.
  switch (static_cast<unsigned long>(info.f_type) & 0xffffffffUL) {
    case 0x65735546UL:
      kind = FileSystemKind::kFuse;
      break;
    case 0xEF53UL:
      kind = FileSystemKind::kExt4;
      break;
    default:
      break;
  }
#else
  static_cast<void>(handle);
#endif
  return 0;
}

int ReserveHostFile(HostHandle handle, std::uint64_t length) {
#ifdef __linux__
  if (fallocate(Descriptor(handle), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) !=
      0) {
    return CodeFromErrno();
  }
#else
  static_cast<void>(handle);
  static_cast<void>(length);
#endif
  return 0;
}

int ReopenHostFile(HostHandle handle, bool direct, HostHandle& reader) {
#ifdef __linux__
  // The descriptor's own link names the very file it is open on, whatever
  // stands under its name by now.
  char path[40] = "/proc/self/fd/";
  *std::to_chars(path + 14, path + sizeof path - 1, Descriptor(handle)).ptr = '\0';
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (direct) flags |= O_DIRECT;
  const int descriptor = open(path, flags);
  if (descriptor < 0) return CodeFromErrno();
  reader = descriptor;
  return 0;
#else
  static_cast<void>(handle);
  static_cast<void>(direct);
  static_cast<void>(reader);
  return CodeFromHostError(ENOSYS);
#endif
}

int DropHostFileCache(HostHandle handle) {
#ifdef POSIX_FADV_DONTNEED
  // A FUSE kernel with a writeback cache fills a short read from the pages
  // it keeps, even through O_DIRECT.
  const int advice = posix_fadvise(Descriptor(handle), 0, 0, POSIX_FADV_DONTNEED);
  if (advice != 0) return CodeFromHostError(static_cast<unsigned long>(advice));
  return 0;
#else
  static_cast<void>(handle);
  return CodeFromHostError(ENOSYS);
#endif
}

int ReadHostFileAt(HostHandle handle, std::uint64_t offset, char* data,
                   std::size_t capacity, std::size_t& got) {
  const ssize_t count =
      pread(Descriptor(handle), data, capacity, static_cast<off_t>(offset));
  if (count < 0) return CodeFromErrno();
  got = static_cast<std::size_t>(count);
  return 0;
}

int RemoveFile(const char* name) {
  if (unlink(name) != 0) return CodeFromErrno();
  return 0;
}

bool IsFileGone(int code) {
  const HostFailure last = LastHostFailure();
  return code != 0 && last.code == code && last.number == ENOENT;
}

int FileExistsCode() { return CodeFromHostError(EEXIST); }

int WriteStandardOutput(const char* text, std::size_t length) {
  return HostWrite(STDOUT_FILENO, text, length);
}

int WriteStandardError(const char* text, std::size_t length) {
  return HostWrite(STDERR_FILENO, text, length);
}

// The process.

namespace {

// The failures that mean the filesystem has no lock to give: no locks at
// all, or (NFS) none through a descriptor opened for reading, which is the
// only way a directory opens.
bool NoLockToBeHad(int number) {
  return number == ENOLCK || number == EOPNOTSUPP || number == EINVAL || number == EBADF;
}

#ifdef __linux__
// A path in /proc, held by its caller.
struct ProcName {
  char text[96];
};

// "/proc/PID/WHAT" for a process, or "/proc/self/WHAT" for PID 0, then N
// when it is not negative.
ProcName ProcPath(long pid, const char* what, int number) {
  ProcName name{};
  TextBuilder text = StartText(name.text, sizeof name.text - 1);
  PutText(text, "/proc/");
  if (pid == 0) {
    PutText(text, "self");
  } else {
    PutDecimal(text, pid);
  }
  PutText(text, "/");
  PutText(text, what);
  if (number >= 0) PutDecimal(text, number);
  name.text[TextSize(text)] = '\0';
  return name;
}

// The first bytes of the kernel's file PATH, NUL-ended, into TEXT.
bool ReadKernelText(const char* path, char* text, std::size_t capacity) {
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  const ssize_t got = read(file, text, capacity - 1);
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(file));
  if (got <= 0) return false;
  text[got] = '\0';
  return true;
}

#endif

}  // namespace

int OpenDirectoryLock(DirectoryLock& lock) {
  lock = DirectoryLock{};
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) {
    // A directory that may be written but not read: no lock to be had.
    if (errno != EACCES) return CodeFromErrno();
    lock.none = true;
    return 0;
  }
  lock.handle = directory;
  return 0;
}

int TryDirectoryLock(DirectoryLock& lock, bool& taken) {
  taken = flock(Descriptor(lock.handle), LOCK_EX | LOCK_NB) == 0;
  if (taken || errno == EWOULDBLOCK) return 0;
  if (!NoLockToBeHad(errno)) return CodeFromErrno();
  lock.none = true;
  return 0;
}

int WaitDirectoryLock(DirectoryLock& lock) {
  if (flock(Descriptor(lock.handle), LOCK_EX) == 0) return 0;
  if (!NoLockToBeHad(errno)) return CodeFromErrno();
  lock.none = true;
  return 0;
}

int LeaveDirectoryLock(DirectoryLock& lock) {
  if (close(Descriptor(lock.handle)) != 0) return CodeFromErrno();
  return 0;
}

int RefuseLockWait() { return KeepHostFailure(EDEADLK, ExitCodeFrom(EDEADLK)); }

#ifdef __linux__
// stat's device is not always the one the kernel's lock list names: on
// btrfs stat gives a subvolume's own device, the list the filesystem's. So
// the directory is named by the list itself: a read lock of this open
// file's own (an OFD lock, which no other open file shares and which
// leaves the process's POSIX locks alone) is listed with the numbers that
// any flock on the directory shows, and is dropped at once. Nothing can
// stand in its way: a directory opens for reading only, and a read lock
// conflicts only with a write lock. Where the host has no such lock, or
// the lock list cannot be read, stat's numbers, not confirmed.
bool IdentifyDirectoryLock(const DirectoryLock& lock, LockedFile& numbers,
                           FileIdentity& identity, bool& confirmed) {
  confirmed = false;
  const int own = Descriptor(lock.handle);
  struct stat info {};
  if (fstat(own, &info) != 0) return false;
  IdentityOf(info, identity);
  numbers = {major(info.st_dev), minor(info.st_dev),
             static_cast<unsigned long>(info.st_ino)};
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (fcntl(own, F_OFD_SETLK, &probe) != 0) return true;
  char text[4096];
  const bool listed = ReadKernelText(ProcPath(0, "fdinfo/", own).text, text, sizeof text);
  probe.l_type = F_UNLCK;
  // A lock that cannot be dropped would stay on an open file that is this
  // run's alone, and go with it.
  static_cast<void>(fcntl(own, F_OFD_SETLK, &probe));
  LockLine found{};
  for (const char* cursor = text; listed && NextFdinfoLock(cursor, found);) {
    if (found.kind == LockKind::kOfd) {
      numbers = found.on;
      confirmed = true;
      break;
    }
  }
  return true;
}

ProcView LookAtProc() {
  char text[32];
  const ssize_t got = readlink("/proc/self", text, sizeof text);
  if (got < 0 && errno == ENOENT) {
    // A procfs whose /proc/self leads nowhere is another pid namespace's,
    // one the run is not in (a container's mount namespace entered alone).
    struct statfs mounted {};
    constexpr unsigned long kProcMagic = 0x9fa0UL;
    const bool procfs =
        statfs("/proc", &mounted) == 0 &&
        (static_cast<unsigned long>(mounted.f_type) & 0xffffffffUL) == kProcMagic;
    return procfs ? ProcView::kOthers : ProcView::kMissing;
  }
  if (got <= 0 || got >= static_cast<ssize_t>(sizeof text)) return ProcView::kOthers;
  // The kernel's own word: NSpid gives a pid for each namespace from this
  // /proc's down to the reader's own, so one exactly when they are one. A
  // pid that merely matches proves nothing: a nested namespace can give
  // the run the pid it has outside.
  char status[4096];
  if (ReadKernelText("/proc/self/status", status, sizeof status)) {
    const int pids = PidsInNSpid(status);
    if (pids > 0) return pids == 1 ? ProcView::kOurs : ProcView::kOthers;
  }
  // Kernels before 4.1 give no NSpid: then the pid /proc names the run by.
  long pid = 0;
  const auto parsed = std::from_chars(text, text + got, pid);
  return parsed.ec == std::errc{} && parsed.ptr == text + got && pid == getpid()
             ? ProcView::kOurs
             : ProcView::kOthers;
}

bool InNestedPidNamespace() {
  char link[64];
  const ssize_t got = readlink("/proc/self/ns/pid", link, sizeof link - 1);
  if (got <= 0) return false;
  link[got] = '\0';
  const unsigned long inode = NamespaceInode(link);
  return inode != 0 && inode != kFirstPidNamespace;
}

bool ForEachDescriptor(long pid, bool (*each)(int number, void* context), void* context) {
  const int list =
      open(ProcPath(pid, "fdinfo", -1).text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list < 0) return false;
  char entries[8192];
  bool done = false;
  while (!done) {
    const ssize_t got = getdents64(list, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got && !done;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* const name = entry->d_name;
      int number = -1;
      // "." and ".." are no descriptors.
      if (std::from_chars(name, name + std::strlen(name), number).ec != std::errc{}) {
        continue;
      }
      // The listing's own descriptor is no file of the process's.
      if (pid == 0 && number == list) continue;
      done = each(number, context);
    }
  }
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(list));
  return true;
}

bool ReadDescriptorInfo(long pid, int number, char* text, std::size_t capacity) {
  return ReadKernelText(ProcPath(pid, "fdinfo/", number).text, text, capacity);
}

bool IdentifyDescriptor(long pid, int number, FileIdentity& identity) {
  struct stat info {};
  const int status =
      pid == 0 ? fstat(number, &info) : stat(ProcPath(pid, "fd/", number).text, &info);
  if (status != 0) return false;
  IdentityOf(info, identity);
  return true;
}

bool ReadProcessStat(long pid, char* text, std::size_t capacity) {
  return ReadKernelText(ProcPath(pid, "stat", -1).text, text, capacity);
}

void ForEachLockLine(bool (*each)(const char* line, void* context), void* context) {
  const int list = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (list < 0) return;
  char text[16384];
  std::size_t kept = 0;
  bool done = false;
  while (!done) {
    const ssize_t got = read(list, text + kept, sizeof text - 1 - kept);
    if (got <= 0) break;
    const std::size_t size = kept + static_cast<std::size_t>(got);
    text[size] = '\0';
    // Whole lines only; a line cut by the buffer's end waits for the next.
    char* const lastEnd = std::strrchr(text, '\n');
    const std::size_t whole =
        lastEnd != nullptr ? static_cast<std::size_t>(lastEnd - text) + 1 : 0;
    for (char* line = text; line < text + whole && !done;) {
      char* const end = std::strchr(line, '\n');
      *end = '\0';
      done = each(line, context);
      line = end + 1;
    }
    kept = size - whole;
    std::memmove(text, text + whole, kept);
    // A line longer than the buffer is no lock line.
    if (kept == sizeof text - 1) kept = 0;
  }
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(list));
}
#endif
// Elsewhere the search is not offered (host/lock_search_none.cc).

long HostPid() { return static_cast<long>(getpid()); }

long HostParentPid() { return static_cast<long>(getppid()); }

bool ReadSystemRandom(void* out, std::size_t size) {
#ifdef __linux__
  // Up to 256 bytes come whole or not at all. Never a wait: a system whose
  // pool is not yet ready (early boot) says so, and the clocks serve.
  return getrandom(out, size, GRND_NONBLOCK) == static_cast<ssize_t>(size);
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || \
    defined(__NetBSD__) || defined(__DragonFly__)
  // Cannot fail.
  arc4random_buf(out, size);
  return true;
#else
  static_cast<void>(out);
  static_cast<void>(size);
  return false;
#endif
}

void ReadClocks(std::uint64_t& wall, std::uint64_t& steady) {
  // Both clocks exist on every system this builds for; were one to fail,
  // its reading is left at 0 and the seed still takes the other, and the
  // stack's place.
  timespec now{};
  wall = clock_gettime(CLOCK_REALTIME, &now) == 0
             ? static_cast<std::uint64_t>(now.tv_sec) * 1000000000U +
                   static_cast<std::uint64_t>(now.tv_nsec)
             : 0;
  steady = clock_gettime(CLOCK_MONOTONIC, &now) == 0
               ? static_cast<std::uint64_t>(now.tv_sec) * 1000000000U +
                     static_cast<std::uint64_t>(now.tv_nsec)
               : 0;
}

std::size_t DescribeHostError(unsigned long number, char* out, std::size_t capacity) {
  // The C library's own text: for a known number a constant string, for
  // another one a buffer of its own; nothing is allocated.
  const char* const text = std::strerror(static_cast<int>(number));
  const std::size_t length = std::strlen(text);
  const std::size_t taken = length < capacity ? length : capacity;
  std::memcpy(out, text, taken);
  return taken;
}

void UseUserCharacterSet() {
  // A locale that cannot be had leaves the C one, which escapes every byte
  // above 127.
  static_cast<void>(std::setlocale(LC_CTYPE, ""));
}

std::size_t PrintableCharacterAt(const unsigned char* data, std::size_t length) {
  // The C library's own classes, as GNU's tools quote by them.
  std::mbstate_t state{};
  wchar_t character = 0;
  const std::size_t size =
      std::mbrtowc(&character, reinterpret_cast<const char*>(data), length, &state);
  if (size == 0 || size > length) return 0;
  return std::iswprint(static_cast<std::wint_t>(character)) != 0 ? size : 0;
}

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
