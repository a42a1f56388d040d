// The host side of text_file.h for POSIX systems. Each routine makes its
// system call and checks it on the next line; nothing is retried, except
// that a write that stored part of its bytes goes on with the rest.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "files/text_file.h"

int CodeFromHostError(unsigned long number) {
  int code = ExitCodeFrom(number);
  if (number == ENOSPC) code = kDiskFullCode;
#ifdef EDQUOT
  if (number == EDQUOT) code = kDiskFullCode;
#endif
  RememberHostError(number, code);
  return code;
}

namespace {

int CodeFromErrno(int number) {
  return CodeFromHostError(static_cast<unsigned long>(number));
}

int Descriptor(const TextFile& file) { return static_cast<int>(file.handle); }

void StartEmpty(TextFile& file, int descriptor) {
  file.handle = descriptor;
  file.end = 0;
  file.handedOver = 0;
  file.sum = nullptr;
}

}  // namespace

int CreateTextFile(TextFile& file, const char* name) {
  const int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (descriptor < 0) return CodeFromErrno(errno);
  StartEmpty(file, descriptor);
  return 0;
}

int CreateFreshTextFile(TextFile& file, const char* name) {
  if (unlink(name) != 0 && errno != ENOENT) return CodeFromErrno(errno);
  // O_EXCL never follows a link: one planted after the unlink fails here.
  const int descriptor = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (descriptor < 0) return CodeFromErrno(errno);
  // The file is read back by name: whatever the umask took away, its
  // owner may read and write it.
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return CodeFromErrno(errno);
  const mode_t ownerReadWrite = S_IRUSR | S_IWUSR;
  if ((info.st_mode & ownerReadWrite) != ownerReadWrite &&
      fchmod(descriptor, (info.st_mode & 07777) | ownerReadWrite) != 0) {
    return CodeFromErrno(errno);
  }
  StartEmpty(file, descriptor);
  return 0;
}

int CloseOutputFile(TextFile& file) {
  const int code = FlushTextFile(file);
  if (code != 0) return code;
  if (close(Descriptor(file)) != 0) return CodeFromErrno(errno);
  return 0;
}

int OpenInputFile(TextFile& file, const char* name) {
  // A FIFO put under the name would make a plain open wait for a writer
  // that never comes; IdentifyFile then tells that it is no regular file.
  const int descriptor = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor < 0) return CodeFromErrno(errno);
  StartEmpty(file, descriptor);
  return 0;
}

int CloseInputFile(TextFile& file) {
  if (close(Descriptor(file)) != 0) return CodeFromErrno(errno);
  return 0;
}

namespace {

int Identify(int descriptor, FileIdentity& identity) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return CodeFromErrno(errno);
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.links = static_cast<std::uint64_t>(info.st_nlink);
  identity.regular = S_ISREG(info.st_mode);
  return 0;
}

}  // namespace

int IdentifyFile(const TextFile& file, FileIdentity& identity) {
  return Identify(Descriptor(file), identity);
}

int FileGoneCode() { return CodeFromHostError(ENOENT); }

// A duplicate shares the open file itself, so nothing can come between the
// file and its pin; the name is for hosts that must reopen it.
int PinFile(const TextFile& file, const char* /*name*/, FilePin& pin) {
  const int descriptor = fcntl(Descriptor(file), F_DUPFD_CLOEXEC, 0);
  if (descriptor < 0) return CodeFromErrno(errno);
  pin.handle = descriptor;
  return 0;
}

int IdentifyPin(const FilePin& pin, FileIdentity& identity) {
  return Identify(static_cast<int>(pin.handle), identity);
}

int ReleasePin(FilePin& pin) {
  if (close(static_cast<int>(pin.handle)) != 0) return CodeFromErrno(errno);
  return 0;
}

int RemoveFile(const char* name) {
  if (unlink(name) != 0) return CodeFromErrno(errno);
  return 0;
}

int HostWrite(std::intptr_t handle, const char* data, std::size_t length) {
  // A pipe whose writer is stopped and continued, or a limit reached part
  // way, stores part of a block; the rest goes in the next call, and only
  // a call that fails, or stores nothing, ends the write.
  while (length > 0) {
    const ssize_t written = write(static_cast<int>(handle), data, length);
    if (written < 0) return CodeFromErrno(errno);
    if (written == 0) return ProgramCode(kDiskFullCode);
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

int HostRead(std::intptr_t handle, char* data, std::size_t capacity, std::size_t& got) {
  const ssize_t count = read(static_cast<int>(handle), data, capacity);
  if (count < 0) return CodeFromErrno(errno);
  got = static_cast<std::size_t>(count);
  return 0;
}

int WriteStandardOutput(const char* text, std::size_t length) {
  return HostWrite(STDOUT_FILENO, text, length);
}

int WriteStandardError(const char* text, std::size_t length) {
  return HostWrite(STDERR_FILENO, text, length);
}
