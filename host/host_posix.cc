// The host for POSIX systems (host.h). Each routine makes its system call
// and checks it on the next line; nothing is retried, except that a write
// that stored part of its bytes goes on with the rest.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <ctime>

#include "host/host.h"
#include "host/host_failure.h"
#include "host/kernel_text.h"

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
  return KeepHostFailure(number, code, nullptr);
}

namespace {

int CodeFromErrno() { return CodeFromHostError(static_cast<unsigned long>(errno)); }

int Descriptor(HostHandle handle) { return static_cast<int>(handle); }

}  // namespace

// Files.

int CreateHostFile(const char* name, HostHandle& handle) {
  const int descriptor = open(name, O_WRONLY | O_CREAT, 0666);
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

int IdentifyHostFile(HostHandle handle, FileIdentity& identity) {
#ifdef __linux__
  // Asked of the filesystem itself: a FUSE or network filesystem may
  // otherwise answer from what it last heard, a size since changed
  // through another name among it.
  struct statx info {};
  if (statx(Descriptor(handle), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
            STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE, &info) != 0) {
    return CodeFromErrno();
  }
  identity.volume = makedev(info.stx_dev_major, info.stx_dev_minor);
  identity.index = info.stx_ino;
  identity.size = info.stx_size;
  identity.links = info.stx_nlink;
  identity.regular = S_ISREG(info.stx_mode);
#else
  struct stat info {};
  if (fstat(Descriptor(handle), &info) != 0) return CodeFromErrno();
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.links = static_cast<std::uint64_t>(info.st_nlink);
  identity.regular = S_ISREG(info.st_mode);
#endif
  return 0;
}

// A duplicate shares the open file itself, so nothing can come between the
// file and its pin; the name is for hosts that must reopen it.
int PinHostFile(HostHandle handle, const char* /*name*/, HostHandle& pin) {
  const int descriptor = fcntl(Descriptor(handle), F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return CodeFromErrno();
  pin = descriptor;
  return 0;
}

int HostFileMayBeStale(HostHandle handle, bool& stale) {
  stale = false;
#ifdef __linux__
  struct statfs info {};
  if (fstatfs(Descriptor(handle), &info) != 0) return CodeFromErrno();
  constexpr long kFuseMagic = 0x65735546;
  stale = static_cast<long>(info.f_type) == kFuseMagic;
#else
  static_cast<void>(handle);
#endif
  return 0;
}

int ReadHostFileUncached(HostHandle handle, char* data, std::size_t capacity,
                         std::size_t& got) {
  // The descriptor's own link names the very file it is open on, whatever
  // stands under its name by now; O_DIRECT reads skip the pages and sizes
  // the kernel keeps, in whole aligned blocks.
  char path[40] = "/proc/self/fd/";
  *std::to_chars(path + 14, path + sizeof path - 1, Descriptor(handle)).ptr = '\0';
#ifdef O_DIRECT
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_DIRECT;
#else
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
#endif
  const int descriptor = open(path, flags);
  if (descriptor < 0) return CodeFromErrno();
#ifdef POSIX_FADV_DONTNEED
  // A FUSE kernel with a writeback cache fills a short read from the pages
  // it keeps: they go first, so that a file emptied under another name
  // reads as empty here.
  const int advice = posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
  if (advice != 0) {
    static_cast<void>(close(descriptor));
    return CodeFromHostError(static_cast<unsigned long>(advice));
  }
#endif
  alignas(4096) static char block[4096];
  const ssize_t count = pread(descriptor, block, sizeof block, 0);
  const int error = errno;
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(descriptor));
  if (count < 0) return CodeFromHostError(static_cast<unsigned long>(error));
  got = static_cast<std::size_t>(count) < capacity ? static_cast<std::size_t>(count)
                                                   : capacity;
  std::memcpy(data, block, got);
  return 0;
}

int RemoveFile(const char* name) {
  if (unlink(name) != 0) return CodeFromErrno();
  return 0;
}

int FileGoneCode() { return CodeFromHostError(ENOENT); }

int FileExistsCode() { return CodeFromHostError(EEXIST); }

int WriteStandardOutput(const char* text, std::size_t length) {
  return HostWrite(STDOUT_FILENO, text, length);
}

int WriteStandardError(const char* text, std::size_t length) {
  return HostWrite(STDERR_FILENO, text, length);
}

// The process.

namespace {

const char kWaitingLine[] = "vokgen: waiting for another run in this directory to end\n";

// The failures that mean the filesystem has no lock to give: no locks at
// all, or (NFS) none through a descriptor opened for reading, which is the
// only way a directory opens.
bool NoLockToBeHad(int number) {
  return number == ENOLCK || number == EOPNOTSUPP || number == EINVAL || number == EBADF;
}

#ifdef __linux__
// "/proc/PID/WHAT" for a process, or "/proc/self/WHAT" for PID 0, then N
// when it is not negative, into a static buffer.
const char* ProcPath(long pid, const char* what, int number) {
  static char path[96];
  char* const end = path + sizeof path - 1;
  char* p = path;
  std::memcpy(p, "/proc/", 6);
  p += 6;
  if (pid == 0) {
    std::memcpy(p, "self", 4);
    p += 4;
  } else {
    p = std::to_chars(p, end, pid).ptr;
  }
  *p++ = '/';
  const std::size_t length = std::strlen(what);
  std::memcpy(p, what, length);
  p += length;
  if (number >= 0) p = std::to_chars(p, end, number).ptr;
  *p = '\0';
  return path;
}

// Whether LINE is a flock, not a POSIX lock nor a wait for a lock, on
// DIRECTORY, an exclusive one if EXCLUSIVE.
bool IsFlockOn(const char* line, const LockedFile& directory, bool exclusive) {
  LockLine lock{};
  return ReadLockLine(line, lock) && lock.kind == LockKind::kFlock && !lock.waiting &&
         (lock.exclusive || !exclusive) && SameLockedFile(lock.on, directory);
}

// Calls FOUND with each lock line (after its "N: ") that the kernel lists
// for descriptor NUMBER of process PID (0: this one), until FOUND returns
// true; returns whether it did. Nothing of the file itself is looked at.
template <typename Found>
bool FindLockLine(long pid, int number, const Found& found) {
  const int infoFile = open(ProcPath(pid, "fdinfo/", number), O_RDONLY | O_CLOEXEC);
  if (infoFile < 0) return false;
  static char text[4096];
  const ssize_t got = read(infoFile, text, sizeof text - 1);
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(infoFile));
  if (got <= 0) return false;
  text[got] = '\0';
  // One line a lock: "lock:\t1: FLOCK  ADVISORY  WRITE 5395 fe:00:247066 0 EOF".
  for (const char* entry = std::strstr(text, "\nlock:"); entry != nullptr;
       entry = std::strstr(entry, "\nlock:")) {
    ++entry;
    const char* const line = LockLineOf(entry);
    if (line != nullptr && found(line)) return true;
  }
  return false;
}

// Whether descriptor NUMBER of process PID (0: this one) holds a flock on
// DIRECTORY, an exclusive one if EXCLUSIVE. The kernel lists under the
// descriptor's fdinfo the flocks of its own open file, so the file itself
// is never looked at: a stat through /proc/PID/fd would wait on whatever
// filesystem the file lies on, a stalled network mount among them.
bool DescriptorHoldsLock(long pid, int number, const LockedFile& directory,
                         bool exclusive) {
  return FindLockLine(pid, number, [&](const char* line) {
    return IsFlockOn(line, directory, exclusive);
  });
}

// What a look at a process's descriptors found.
// kUntellable: a descriptor shows a lock with the directory's numbers, but
// cannot itself be looked at.
enum class Holding { kNo, kYes, kUnreadable, kUntellable };

// Whether descriptor NUMBER of process PID (0: this one), whose lock line
// names the run's directory, is open on that very directory, DIRECTORY
// being its identity. The lock line's numbers are not enough: btrfs names
// the filesystem's device in them for every subvolume, every subvolume's
// root is inode 256, and a snapshot keeps its origin's inode numbers, so a
// lock on another directory can show the same numbers. A descriptor whose
// lock line matched is on the run's own filesystem, so its stat cannot
// stall on another one. kUntellable where the file cannot be looked at.
Holding DescriptorIsOn(long pid, int number, const struct stat& directory) {
  struct stat info {};
  const int status =
      pid == 0 ? fstat(number, &info) : stat(ProcPath(pid, "fd/", number), &info);
  if (status != 0) return Holding::kUntellable;
  return info.st_dev == directory.st_dev && info.st_ino == directory.st_ino
             ? Holding::kYes
             : Holding::kNo;
}

// Whether any descriptor of process PID (0: this one), other than SKIP,
// holds a flock, an exclusive one if EXCLUSIVE, on the directory whose
// lock lines show LOCKED and whose identity is DIRECTORY; kUnreadable
// where its descriptors cannot be listed (another user's, or gone), and
// kUntellable where a descriptor whose lock line matches cannot be looked
// at.
Holding ProcessHoldsLock(long pid, int skip, const LockedFile& locked,
                         const struct stat& directory, bool exclusive) {
  const int list = open(ProcPath(pid, "fdinfo", -1), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list < 0) return Holding::kUnreadable;
  static char entries[8192];
  Holding held = Holding::kNo;
  for (;;) {
    const ssize_t got = getdents64(list, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got && held != Holding::kYes;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* const name = entry->d_name;
      int number = -1;
      // "." and ".." are no descriptors.
      if (std::from_chars(name, name + std::strlen(name), number).ec != std::errc{}) {
        continue;
      }
      if (pid == 0 && (number == skip || number == list)) continue;
      if (!DescriptorHoldsLock(pid, number, locked, exclusive)) continue;
      const Holding on = DescriptorIsOn(pid, number, directory);
      if (on != Holding::kNo) held = on;
    }
    if (held == Holding::kYes) break;
  }
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(list));
  return held;
}

// The directory OWN is open on, as lock lines name it. stat's device is
// not always the one the kernel's lock list names: on btrfs stat gives a
// subvolume's own device, the list the filesystem's. So the directory is
// named by the list itself: a read lock of this open file's own (an OFD
// lock, which no other open file shares and which leaves the process's
// POSIX locks alone) is listed with the numbers that any flock on the
// directory shows, and is dropped at once. Nothing can stand in its way:
// a directory opens for reading only, and a read lock conflicts only with
// a write lock. Where the host has no such lock, stat's numbers.
bool DirectoryOf(int own, LockedFile& directory) {
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (fcntl(own, F_OFD_SETLK, &probe) == 0) {
    const bool named = FindLockLine(0, own, [&](const char* line) {
      LockLine lock{};
      if (!ReadLockLine(line, lock) || lock.kind != LockKind::kOfd) return false;
      directory = lock.on;
      return true;
    });
    probe.l_type = F_UNLCK;
    // A lock that cannot be dropped would stay on an open file that is
    // this run's alone, and go with it.
    static_cast<void>(fcntl(own, F_OFD_SETLK, &probe));
    if (named) return true;
  }
  struct stat info {};
  if (fstat(own, &info) != 0) return false;
  directory = {major(info.st_dev), minor(info.st_dev),
               static_cast<unsigned long>(info.st_ino)};
  return true;
}

// Whether a descriptor this process inherited, not OWN, holds the
// exclusive lock on the directory OWN is open on. One that merely is open
// on the directory does not count: taking the lock through it would leave
// the lock behind with the parent.
bool InheritedLockHolds(int own) {
  LockedFile locked{};
  struct stat directory {};
  return DirectoryOf(own, locked) && fstat(own, &directory) == 0 &&
         ProcessHoldsLock(0, own, locked, directory, true) == Holding::kYes;
}

// The first bytes of /proc/PID/WHAT (PID 0: this process) into a static
// buffer, NUL-ended, or nullptr where it cannot be read.
const char* ReadProcText(long pid, const char* what) {
  const int file = open(ProcPath(pid, what, -1), O_RDONLY | O_CLOEXEC);
  if (file < 0) return nullptr;
  static char text[4096];
  const ssize_t got = read(file, text, sizeof text - 1);
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(file));
  if (got <= 0) return nullptr;
  text[got] = '\0';
  return text;
}

// The parent of process PID, or 0 where it cannot be read (as for pid 1,
// whose parent is 0).
long ParentOf(long pid) {
  const char* const text = ReadProcText(pid, "stat");
  return text != nullptr ? ParentInStat(text) : 0;
}

// How /proc stands to this process: missing (a chroot without it), of
// another pid namespace (`unshare -pf` without --mount-proc, which leaves
// the /proc of the namespace above, where this run's parent's pid is some
// other process's), or its own.
enum class Proc { kMissing, kOthers, kOurs };

Proc LookAtProc() {
  char text[32];
  const ssize_t got = readlink("/proc/self", text, sizeof text);
  if (got < 0 && errno == ENOENT) return Proc::kMissing;
  if (got <= 0 || got >= static_cast<ssize_t>(sizeof text)) return Proc::kOthers;
  long pid = 0;
  const auto parsed = std::from_chars(text, text + got, pid);
  return parsed.ec == std::errc{} && parsed.ptr == text + got && pid == getpid()
             ? Proc::kOurs
             : Proc::kOthers;
}

// Whether this process's pid namespace is not the kernel's first, as its
// link in /proc names it (a nested one's own /proc numbers it from 1, so
// its pid numbers cannot tell).
bool InNestedPidNamespace() {
  char link[64];
  const ssize_t got = readlink("/proc/self/ns/pid", link, sizeof link - 1);
  if (got <= 0) return false;
  link[got] = '\0';
  const unsigned long inode = NamespaceInode(link);
  return inode != 0 && inode != kFirstPidNamespace;
}

// The pids that made a flock on DIRECTORY, as the kernel's lock list gives
// them, into MAKERS (at most CAPACITY); how many.
int LockMakers(const LockedFile& directory, long* makers, int capacity) {
  const int list = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (list < 0) return 0;
  static char text[16384];
  int count = 0;
  std::size_t kept = 0;
  for (;;) {
    const ssize_t got = read(list, text + kept, sizeof text - 1 - kept);
    if (got <= 0) break;
    const std::size_t size = kept + static_cast<std::size_t>(got);
    text[size] = '\0';
    // Whole lines only; a line cut by the buffer's end waits for the next.
    char* const lastEnd = std::strrchr(text, '\n');
    const std::size_t whole =
        lastEnd != nullptr ? static_cast<std::size_t>(lastEnd - text) + 1 : 0;
    for (char* entry = text; entry < text + whole;) {
      char* const end = std::strchr(entry, '\n');
      *end = '\0';
      const char* const line = LockLineOf(entry);
      LockLine lock{};
      if (line != nullptr && count < capacity && IsFlockOn(line, directory, false) &&
          ReadLockLine(line, lock)) {
        makers[count++] = lock.maker;
      }
      entry = end + 1;
    }
    kept = size - whole;
    std::memmove(text, text + whole, kept);
    // A line longer than the buffer is no lock line.
    if (kept == sizeof text - 1) kept = 0;
  }
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(close(list));
  return count;
}

// Puts PART at P; returns where it ends.
char* PutPart(char* p, const char* part) {
  while (*part != '\0') *p++ = *part++;
  return p;
}

// Says on standard error why the holder cannot be told, before the wait.
void SayHolderUnknown(const char* why, long pid) {
  static char text[200];
  char* p = PutPart(text, "vokgen: cannot tell whether ");
  if (pid != 0) {
    p = PutPart(p, "process ");
    p = std::to_chars(p, p + 20, pid).ptr;
    p = PutPart(p, ", which started this run,");
  } else {
    p = PutPart(p, "a process that started this run");
  }
  p = PutPart(p, " holds the lock: ");
  p = PutPart(PutPart(p, why), "\n");
  // Nobody may be listening.
  static_cast<void>(WriteStandardError(text, static_cast<std::size_t>(p - text)));
}

// This process, if it holds the lock on the directory OWN is open on
// through a descriptor it inherited (a shared one, from `flock -s . vokgen`),
// or else the first of the processes that started it, from its parent up
// to pid 1, that holds it through a descriptor of its own; 0 for none, or
// where the host cannot tell, which it says, once. Each is taken as the
// holder only on what its own descriptors show, so a lock whose maker has
// exited (`exec 9<.; flock 9; vokgen 9<&-` in a shell) is found with the
// shell, and a caller that made the lock and handed it on to another
// process, or holds a POSIX lock alone, is not taken for the holder. A pid
// is only ever one of this run's own pid namespace. The holder cannot be
// told:
//   - without /proc, or under one of another pid namespace;
//   - at a process that started the run whose descriptors cannot be read
//     (another user's: sudo, su, runuser), where it is the run's parent,
//     or the kernel's lock list names it as the lock's maker, or one of its
//     descriptors shows the lock but cannot be looked at; further up, a
//     plain user's run meets root's processes (a login, pid 1) on every
//     wait, and no word is said of those;
//   - where the chain ends at the init of a nested pid namespace, above
//     which the processes that started the run cannot be seen.
long CallerHoldingLock(int own) {
  LockedFile locked{};
  struct stat directory {};
  if (!DirectoryOf(own, locked) || fstat(own, &directory) != 0) return 0;
  if (ProcessHoldsLock(0, own, locked, directory, false) == Holding::kYes) {
    return getpid();
  }
  const Proc proc = LookAtProc();
  if (proc == Proc::kMissing) {
    SayHolderUnknown("there is no /proc to look in", 0);
    return 0;
  }
  if (proc == Proc::kOthers) {
    SayHolderUnknown("/proc is not of this run's pid namespace", 0);
    return 0;
  }
  long makers[16];
  const int makerCount = LockMakers(locked, makers, 16);
  bool said = false;
  long ancestor = getppid();
  long last = getpid();
  // Bounded, in case /proc says something that loops.
  for (int depth = 0; depth < 4096 && ancestor > 0; ++depth) {
    const Holding holding = ProcessHoldsLock(ancestor, -1, locked, directory, false);
    if (holding == Holding::kYes) return ancestor;
    bool maker = false;
    for (int k = 0; k < makerCount; ++k) maker = maker || makers[k] == ancestor;
    if (!said && holding == Holding::kUntellable) {
      SayHolderUnknown("a descriptor of it that shows the lock cannot be looked at",
                       ancestor);
      said = true;
    }
    if (!said && holding == Holding::kUnreadable && (depth == 0 || maker)) {
      SayHolderUnknown("its descriptors cannot be read (another user's?)", ancestor);
      said = true;
    }
    last = ancestor;
    if (ancestor == 1) break;
    ancestor = ParentOf(ancestor);
  }
  // The chain ended at pid 1 of this run's namespace, which hides whatever
  // started it where the namespace is nested in another.
  if (!said && (last == 1 || ancestor == 0) && InNestedPidNamespace()) {
    SayHolderUnknown("this run's pid namespace hides the processes above its first", 0);
  }
  return 0;
}

// Stops a wait that would never end: this run's caller holds the lock.
int RefuseToWaitFor(long holder) {
  static char text[160];
  char* p = PutPart(text, "locking the current directory: process ");
  p = std::to_chars(p, p + 20, holder).ptr;
  *PutPart(p,
           ", this run or one that started it, holds its lock: the run would wait for "
           "itself forever") = '\0';
  return KeepHostFailure(EDEADLK, ExitCodeFrom(EDEADLK), text);
}
#else
// Elsewhere the host does not say which open file holds a lock, nor who.
bool InheritedLockHolds(int /*own*/) { return false; }
long CallerHoldingLock(int /*own*/) { return 0; }
int RefuseToWaitFor(long /*holder*/) { return 0; }
#endif

}  // namespace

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
    // Said before the search for the holder, or a search that is slow
    // looks like a hang. Nobody may be listening.
    static_cast<void>(WriteStandardError(kWaitingLine, sizeof kWaitingLine - 1));
    // Held by whoever started this run, a wait would last forever.
    const long holder = CallerHoldingLock(directory);
    if (holder != 0) return RefuseToWaitFor(holder);
    if (flock(directory, LOCK_EX) == 0) return 0;
  }
  if (NoLockToBeHad(errno)) return close(directory) != 0 ? CodeFromErrno() : 0;
  return CodeFromErrno();
}
