// Preloaded into the unmodified program by the fault tests, for the faults
// that fiu cannot inject: it wraps open, read, write and flock, and acts
// only when told to through the environment.
//
//   VOKGEN_SHIM_FLOCK_ERRNO=N       flock fails with errno N.
//   VOKGEN_SHIM_REOPEN=swap         when tmp.tmp is opened for reading, it is
//                                   first replaced by a copy of itself;
//   VOKGEN_SHIM_REOPEN=recreate     or removed and made anew, as long as it
//                                   was, full of NUL bytes (the new file may
//                                   get the old one's inode number);
//   VOKGEN_SHIM_REOPEN=fifo         or removed and replaced by a FIFO;
//   VOKGEN_SHIM_REOPEN=cut:N        or first cut short by N bytes;
//   VOKGEN_SHIM_REOPEN=grow         or made longer by a line;
//   VOKGEN_SHIM_REOPEN=rewrite      or rewritten in place at its start,
//                                   "999" made "998", no longer or shorter;
//   VOKGEN_SHIM_REOPEN=edit:E,E...  or edited in place, each E one of
//                                   xA (byte A's top bit flipped), +A or
//                                   -A (byte A raised or lowered by one),
//                                   =A:C (byte A made C), zA:N (N zero
//                                   bytes from A), sA:B:N (the N bytes at
//                                   A and at B swapped); or sameA:N (the N
//                                   bytes at A written again as they are).
//   VOKGEN_SHIM_NEIGHBOUR=N         before the Nth write to tmp.tmp (from 1,
//                                   counted over the whole run), another
//                                   writer does what a shell's
//                                   `echo build notes > tmp.tmp` does.
//   VOKGEN_SHIM_CUT_AFTER_READ=1    after the first read from tmp.tmp, it is
//                                   cut to what that read gave.
//   VOKGEN_SHIM_CUT_HELD_BACK=1     once every byte of tmp.tmp but its last
//                                   line end has been read, it is cut to
//                                   what was read.
//   VOKGEN_SHIM_WRITE_NOTHING=1     a write to tmp.tmp stores nothing and
//                                   returns 0.
//   VOKGEN_SHIM_FINISHED=grow|cut|empty|replace|remove|symlink|directory
//                                   when tmp.tmp is opened for reading the
//                                   third time (the last case's, after its
//                                   case file was opened and the finished
//                                   ones were looked at), vok9.in is made
//                                   longer by a line, a byte shorter, or
//                                   empty; or its name is taken: another
//                                   file renamed over it, the name
//                                   removed, a link to another file
//                                   renamed over it, or a directory made
//                                   in its place.
//   VOKGEN_SHIM_STATX_ERRNO=N       statx of the reopened tmp.tmp fails with
//                                   errno N.
//   VOKGEN_SHIM_CASE_NEIGHBOUR=NAME:AT:TO[:PATH]
//                                   once the case file opened as NAME has
//                                   been written AT bytes or more, before
//                                   the next write to it another program
//                                   cuts PATH (NAME if none: the same file,
//                                   or another name of it) to TO bytes, or
//                                   with TO "+N" writes N more bytes at its
//                                   end; with TO "replace" or "remove" it
//                                   renames another file over PATH, or
//                                   removes it.
//   VOKGEN_SHIM_FALLOCATE_ERRNO=N   fallocate fails with errno N, having
//                                   reserved nothing.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kScratch[] = "tmp.tmp";
int ScratchReader = -1;
int ScratchWriter = -1;
long ScratchWrites = 0;
long ScratchReopens = 0;
// The case file a neighbour changes (VOKGEN_SHIM_CASE_NEIGHBOUR), and what
// the run has written to it so far.
int CaseWriter = -1;
long CaseWritten = 0;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

// A shell's `>` into tmp.tmp from outside: truncate, write, close.
void NeighbourWrites() {
  const int file = Next<OpenFunction>("open")(kScratch, O_WRONLY | O_TRUNC);
  const char notes[] = "build notes\n";
  if (file < 0 || ::write(file, notes, sizeof notes - 1) != sizeof notes - 1) {
    std::abort();
  }
  close(file);
}

void CopyScratchOver() {
  const auto realOpen = Next<OpenFunction>("open");
  const int from = realOpen(kScratch, O_RDONLY);
  const int to = realOpen("tmp.tmp.copy", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(from, block, sizeof block);
    if (got <= 0) break;
    if (::write(to, block, static_cast<std::size_t>(got)) != got) std::abort();
  }
  close(from);
  close(to);
  if (rename("tmp.tmp.copy", kScratch) != 0) std::abort();
}

// Edits tmp.tmp in place as EDITS (see above) say.
void EditInPlace(const char* edits) {
  const int file = Next<OpenFunction>("open")(kScratch, O_RDWR);
  if (file < 0) std::abort();
  const auto byteAt = [file](long at) {
    unsigned char byte = 0;
    if (pread(file, &byte, 1, at) != 1) std::abort();
    return byte;
  };
  const auto put = [file](long at, const void* bytes, long count) {
    if (pwrite(file, bytes, static_cast<std::size_t>(count), at) != count) std::abort();
  };
  for (const char* edit = edits; *edit != '\0';) {
    char* end = nullptr;
    const char kind = *edit;
    if (std::strncmp(edit, "same", 4) == 0) {
      const long at = std::strtol(edit + 4, &end, 10);
      const long count = std::strtol(end + 1, &end, 10);
      char block[65536];
      if (count > static_cast<long>(sizeof block) ||
          pread(file, block, static_cast<std::size_t>(count), at) != count)
        std::abort();
      put(at, block, count);
    } else if (kind == 'x' || kind == '+' || kind == '-') {
      const long at = std::strtol(edit + 1, &end, 10);
      unsigned char byte = byteAt(at);
      byte = kind == 'x' ? byte ^ 0x80U : kind == '+' ? byte + 1U : byte - 1U;
      put(at, &byte, 1);
    } else if (kind == '=') {
      const long at = std::strtol(edit + 1, &end, 10);
      put(at, end + 1, 1);
      end += 2;
    } else if (kind == 'z') {
      const long at = std::strtol(edit + 1, &end, 10);
      const long count = std::strtol(end + 1, &end, 10);
      for (long k = 0; k < count; ++k) put(at + k, "", 1);
    } else if (kind == 's') {
      const long a = std::strtol(edit + 1, &end, 10);
      const long b = std::strtol(end + 1, &end, 10);
      const long count = std::strtol(end + 1, &end, 10);
      char first[65536];
      char second[65536];
      if (count > static_cast<long>(sizeof first) ||
          pread(file, first, static_cast<std::size_t>(count), a) != count ||
          pread(file, second, static_cast<std::size_t>(count), b) != count) {
        std::abort();
      }
      put(a, second, count);
      put(b, first, count);
    } else {
      std::abort();
    }
    edit = *end == ',' ? end + 1 : end;
  }
  close(file);
}

// Another program's file, renamed over PATH.
void ReplaceName(const char* path) {
  const std::string other = std::string(path) + ".other";
  const int file =
      Next<OpenFunction>("open")(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0 || ::write(file, "notes\r\n", 7) != 7) std::abort();
  close(file);
  if (rename(other.c_str(), path) != 0) std::abort();
}

// A neighbour's change to a case file the run has finished.
void ChangeFinished(const char* how) {
  if (std::strcmp(how, "replace") == 0) {
    ReplaceName("vok9.in");
  } else if (std::strcmp(how, "remove") == 0) {
    if (unlink("vok9.in") != 0) std::abort();
  } else if (std::strcmp(how, "symlink") == 0) {
    const int file =
        Next<OpenFunction>("open")("notes.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 || ::write(file, "notes\r\n", 7) != 7) std::abort();
    close(file);
    if (symlink("notes.txt", "vok9.in.link") != 0 ||
        rename("vok9.in.link", "vok9.in") != 0) {
      std::abort();
    }
  } else if (std::strcmp(how, "directory") == 0) {
    if (unlink("vok9.in") != 0 || mkdir("vok9.in", 0755) != 0) std::abort();
  } else if (std::strcmp(how, "grow") == 0) {
    const int file = Next<OpenFunction>("open")("vok9.in", O_WRONLY | O_APPEND);
    if (file < 0 || ::write(file, "\r\n1 2", 5) != 5) std::abort();
    close(file);
  } else if (std::strcmp(how, "empty") == 0) {
    if (truncate("vok9.in", 0) != 0) std::abort();
  } else {
    struct stat info {};
    if (stat("vok9.in", &info) != 0 || truncate("vok9.in", info.st_size - 1) != 0) {
      std::abort();
    }
  }
}

void BeforeReopen() {
  const char* const finished = std::getenv("VOKGEN_SHIM_FINISHED");
  if (finished != nullptr && ++ScratchReopens == 3) ChangeFinished(finished);
  const char* action = std::getenv("VOKGEN_SHIM_REOPEN");
  if (action == nullptr) return;
  if (std::strcmp(action, "swap") == 0) {
    CopyScratchOver();
  } else if (std::strcmp(action, "recreate") == 0) {
    struct stat info {};
    if (stat(kScratch, &info) != 0 || unlink(kScratch) != 0) std::abort();
    const int made =
        Next<OpenFunction>("open")(kScratch, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (made < 0 || ftruncate(made, info.st_size) != 0) std::abort();
    close(made);
  } else if (std::strcmp(action, "fifo") == 0) {
    if (unlink(kScratch) != 0 || mkfifo(kScratch, 0644) != 0) std::abort();
  } else if (std::strcmp(action, "grow") == 0) {
    const int file = Next<OpenFunction>("open")(kScratch, O_WRONLY | O_APPEND);
    if (file < 0 || ::write(file, "1 2\r\n", 5) != 5) std::abort();
    close(file);
  } else if (std::strcmp(action, "rewrite") == 0) {
    const int file = Next<OpenFunction>("open")(kScratch, O_WRONLY);
    if (file < 0 || pwrite(file, "998", 3, 0) != 3) std::abort();
    close(file);
  } else if (std::strncmp(action, "edit:", 5) == 0) {
    EditInPlace(action + 5);
  } else if (std::strncmp(action, "cut:", 4) == 0) {
    struct stat info {};
    if (stat(kScratch, &info) != 0) std::abort();
    if (truncate(kScratch, info.st_size - std::atol(action + 4)) != 0) std::abort();
  }
}

// The neighbour's setting, split: NAME, AT, TO and PATH. False when unset.
struct CaseNeighbour {
  char name[256];
  long at;
  char to[32];
  char path[4096];
};
bool ReadCaseNeighbour(CaseNeighbour& neighbour) {
  const char* const setting = std::getenv("VOKGEN_SHIM_CASE_NEIGHBOUR");
  if (setting == nullptr) return false;
  neighbour.path[0] = '\0';
  if (std::sscanf(setting, "%255[^:]:%ld:%31[^:]:%4095[^\n]", neighbour.name,
                  &neighbour.at, neighbour.to, neighbour.path) < 3) {
    std::abort();
  }
  if (neighbour.path[0] == '\0') std::strcpy(neighbour.path, neighbour.name);
  return true;
}

void NeighbourChangesCase() {
  CaseNeighbour neighbour{};
  if (!ReadCaseNeighbour(neighbour)) std::abort();
  if (std::strcmp(neighbour.to, "replace") == 0) {
    ReplaceName(neighbour.path);
  } else if (std::strcmp(neighbour.to, "remove") == 0) {
    if (unlink(neighbour.path) != 0) std::abort();
  } else if (neighbour.to[0] == '+') {
    const int file = Next<OpenFunction>("open")(neighbour.path, O_WRONLY | O_APPEND, 0);
    const std::string more(static_cast<std::size_t>(std::atol(neighbour.to + 1)), 'x');
    using WriteFunction = ssize_t (*)(int, const void*, size_t);
    if (file < 0 || Next<WriteFunction>("write")(file, more.data(), more.size()) !=
                        static_cast<ssize_t>(more.size())) {
      std::abort();
    }
    close(file);
  } else if (truncate(neighbour.path, std::atol(neighbour.to)) != 0) {
    std::abort();
  }
}

int OpenWith(const char* function, const char* path, int flags, mode_t mode) {
  const bool reopen = std::strcmp(path, kScratch) == 0 && (flags & O_ACCMODE) == O_RDONLY;
  if (reopen) BeforeReopen();
  const int descriptor = Next<OpenFunction>(function)(path, flags, mode);
  if (reopen) ScratchReader = descriptor;
  if (std::strcmp(path, kScratch) == 0 && (flags & O_ACCMODE) == O_WRONLY) {
    ScratchWriter = descriptor;
  }
  CaseNeighbour neighbour{};
  if ((flags & O_ACCMODE) == O_WRONLY && ReadCaseNeighbour(neighbour) &&
      std::strcmp(path, neighbour.name) == 0) {
    CaseWriter = descriptor;
  }
  return descriptor;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const auto mode = static_cast<mode_t>(va_arg(rest, int));
  va_end(rest);
  return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const auto mode = static_cast<mode_t>(va_arg(rest, int));
  va_end(rest);
  return OpenWith("open64", path, flags, mode);
}

ssize_t read(int descriptor, void* data, size_t count) {
  using ReadFunction = ssize_t (*)(int, void*, size_t);
  const ssize_t got = Next<ReadFunction>("read")(descriptor, data, count);
  if (descriptor == ScratchReader && got > 0 &&
      std::getenv("VOKGEN_SHIM_CUT_AFTER_READ") != nullptr) {
    ScratchReader = -1;
    if (truncate(kScratch, got) != 0) std::abort();
  }
  if (descriptor == ScratchReader && got > 0 &&
      std::getenv("VOKGEN_SHIM_CUT_HELD_BACK") != nullptr) {
    // Once all but the last line end has been read, that line end goes.
    struct stat info {};
    const off_t at = lseek(descriptor, 0, SEEK_CUR);
    if (fstat(descriptor, &info) != 0 || at < 0) std::abort();
    if (at == info.st_size - 2) {
      ScratchReader = -1;
      if (truncate(kScratch, at) != 0) std::abort();
    }
  }
  return got;
}

ssize_t write(int descriptor, const void* data, size_t count) {
  if (descriptor == ScratchWriter &&
      std::getenv("VOKGEN_SHIM_WRITE_NOTHING") != nullptr) {
    return 0;
  }
  if (descriptor == ScratchWriter) {
    const char* at = std::getenv("VOKGEN_SHIM_NEIGHBOUR");
    if (at != nullptr && ++ScratchWrites == std::atol(at)) NeighbourWrites();
  }
  if (descriptor == CaseWriter && CaseWriter >= 0) {
    CaseNeighbour neighbour{};
    if (ReadCaseNeighbour(neighbour) && CaseWritten >= neighbour.at) {
      CaseWriter = -1;
      NeighbourChangesCase();
    }
    CaseWritten += static_cast<long>(count);
  }
  using WriteFunction = ssize_t (*)(int, const void*, size_t);
  return Next<WriteFunction>("write")(descriptor, data, count);
}

int statx(int directory, const char* path, int flags, unsigned int mask,
          struct statx* info) {
  if (directory == ScratchReader && directory >= 0) {
    if (const char* number = std::getenv("VOKGEN_SHIM_STATX_ERRNO")) {
      errno = std::atoi(number);
      return -1;
    }
  }
  using StatxFunction = int (*)(int, const char*, int, unsigned int, struct statx*);
  return Next<StatxFunction>("statx")(directory, path, flags, mask, info);
}

int fallocate(int descriptor, int mode, off_t offset, off_t length) {
  if (const char* number = std::getenv("VOKGEN_SHIM_FALLOCATE_ERRNO")) {
    errno = std::atoi(number);
    return -1;
  }
  using FallocateFunction = int (*)(int, int, off_t, off_t);
  return Next<FallocateFunction>("fallocate")(descriptor, mode, offset, length);
}

int flock(int descriptor, int operation) {
  if (const char* number = std::getenv("VOKGEN_SHIM_FLOCK_ERRNO")) {
    errno = std::atoi(number);
    return -1;
  }
  using FlockFunction = int (*)(int, int);
  return Next<FlockFunction>("flock")(descriptor, operation);
}

}  // extern "C"
