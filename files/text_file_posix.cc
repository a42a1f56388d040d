// The host side of text_file.h for POSIX systems. Each routine makes its
// system call and checks it on the next line; nothing is retried.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "files/text_file.h"

int CodeFromHostError(unsigned long number) {
  if (number == ENOSPC) return kDiskFullCode;
#ifdef EDQUOT
  if (number == EDQUOT) return kDiskFullCode;
#endif
  return ErrorCodeFromHost(number);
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
  const int descriptor = open(name, O_RDONLY | O_NOFOLLOW);
  if (descriptor < 0) return CodeFromErrno(errno);
  StartEmpty(file, descriptor);
  return 0;
}

int CloseInputFile(TextFile& file) {
  if (close(Descriptor(file)) != 0) return CodeFromErrno(errno);
  return 0;
}

int IdentifyFile(const TextFile& file, FileIdentity& identity) {
  struct stat info {};
  if (fstat(Descriptor(file), &info) != 0) return CodeFromErrno(errno);
  identity.volume = static_cast<std::uint64_t>(info.st_dev);
  identity.index = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  return 0;
}

int RemoveFile(const char* name) {
  if (unlink(name) != 0) return CodeFromErrno(errno);
  return 0;
}

int HostWrite(std::intptr_t handle, const char* data, std::size_t length) {
  const ssize_t written = write(static_cast<int>(handle), data, length);
  if (written < 0) return CodeFromErrno(errno);
  if (static_cast<std::size_t>(written) != length) return kDiskFullCode;
  return 0;
}

int HostRead(std::intptr_t handle, char* data, std::size_t capacity, std::size_t& got) {
  const ssize_t count = read(static_cast<int>(handle), data, capacity);
  if (count < 0) return CodeFromErrno(errno);
  got = static_cast<std::size_t>(count);
  return 0;
}

int WriteStandardOutput(const char* text, std::size_t length) {
  if (std::fwrite(text, 1, length, stdout) != length) return CodeFromErrno(errno);
  if (std::fflush(stdout) != 0) return CodeFromErrno(errno);
  return 0;
}
