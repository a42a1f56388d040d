// The floor under a run of vokgen, file step for file step: the system
// calls a run makes, in its order and with its sizes, with no generating
// and no checking. Against it, what a run costs above the floor is its
// own code. (file_work_floor.cc is the older floor: it writes the count
// line on its own, so that every block it copies back lands off
// alignment; it is kept to compare with.)
//
// For each case: the case file opened without truncating, looked at, its
// filesystem's kind asked, then, unless it is empty already, truncated, and each earlier
// case file looked at through its hold; tmp.tmp removed, created exclusively and held by
// a second descriptor; the staged bytes written in whole 256 KiB blocks, then closed;
// tmp.tmp reopened without following a link and looked at beside its hold; on ext4 the
// case file's whole length reserved without changing its size; the count line
// and CR LF put at the start of the case file's first block, and the staged bytes read
// into the rest of each block (256 KiB less the count line first, then whole blocks),
// each full block written at once; the last line end read on its own; tmp.tmp closed and
// deleted; the case file looked at, held by a second descriptor, its last block written
// and closed, and looked at once more through its hold. The case file is opened to
// append, so every write lands at its end. The first case draws a seed from the system's
// random source once tmp.tmp is created. The holds are looked at once more and closed at
// the end, and the current directory is locked before the first case. Usage:
// vokgen_program_floor NAME COUNT STAGED_BYTES [NAME COUNT STAGED_BYTES ...]
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlock = std::size_t{256} * 1024;  // vokgen's own
char Block[kBlock];
int Held[64];
int HeldCount = 0;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

void WriteAll(int descriptor, const char* data, std::size_t length) {
  if (write(descriptor, data, length) != static_cast<ssize_t>(length)) Fail("write");
}

void ReadAll(int descriptor, char* into, std::size_t length) {
  if (read(descriptor, into, length) != static_cast<ssize_t>(length)) Fail("read");
}

void Stat(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) Fail("fstat");
}

// As the program asks which file it is: of the filesystem itself, not a
// cache. Returns the file's size.
std::uint64_t Look(int descriptor) {
  struct statx status {};
  if (statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC,
            STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE, &status) != 0) {
    Fail("statx");
  }
  return status.stx_size;
}

// As the program asks which file a name leads to now: through any link.
void LookAtName(const char* name) {
  struct statx status {};
  if (statx(AT_FDCWD, name, AT_STATX_FORCE_SYNC,
            STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE, &status) != 0) {
    Fail("statx by name");
  }
}

const char* HeldNames[64];

void LookAtHeld() {
  for (int k = 0; k < HeldCount; ++k) {
    Look(Held[k]);
    LookAtName(HeldNames[k]);
  }
}

int Hold(int descriptor) {
  const int hold = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (hold < 0) Fail("dup");
  return hold;
}

void OneCase(const char* name, const char* count, std::size_t staged) {
  const int caseFile = open(name, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (caseFile < 0) Fail("open case file");
  // Whether the kernel may keep the file's size of its own (FUSE).
  const std::uint64_t size = Look(caseFile);
  struct statfs where {};
  if (fstatfs(caseFile, &where) != 0) Fail("fstatfs");
  // The program reserves a case file's room where that pays: ext4.
  const bool reserve = where.f_type == 0xEF53;
  // Emptied only when there is something to empty, as the program does.
  if (size != 0) {
    Stat(caseFile);
    if (ftruncate(caseFile, 0) != 0) Fail("ftruncate");
  }
  LookAtHeld();
  if (unlink("tmp.tmp") != 0 && errno != ENOENT) Fail("unlink");
  int scratch = open("tmp.tmp", O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (scratch < 0) Fail("create tmp.tmp");
  Stat(scratch);
  const int pin = Hold(scratch);
  if (HeldCount == 0) {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) != sizeof seed) Fail("getrandom");
  }
  for (std::size_t left = staged; left > 0;) {
    const std::size_t part = left < kBlock ? left : kBlock;
    WriteAll(scratch, Block, part);
    left -= part;
  }
  if (close(scratch) != 0) Fail("close tmp.tmp");

  scratch = open("tmp.tmp", O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (scratch < 0) Fail("open tmp.tmp");
  Look(scratch);
  Look(pin);
  if (close(pin) != 0) Fail("close hold");
  std::size_t held = 0;
  for (const char* digit = count; *digit != '\0'; ++digit) ++held;
  // A refusal is ignored, as the program ignores it.
  if (reserve) {
    static_cast<void>(fallocate(caseFile, FALLOC_FL_KEEP_SIZE, 0,
                                static_cast<off_t>(held + 2 + staged - 2)));
  }
  held = 0;
  for (const char* digit = count; *digit != '\0'; ++digit) Block[held++] = *digit;
  Block[held++] = '\r';
  Block[held++] = '\n';
  for (std::size_t due = staged - 2; due > 0;) {
    const std::size_t room = kBlock - held;
    const std::size_t part = room < due ? room : due;
    ReadAll(scratch, Block + held, part);
    held += part;
    due -= part;
    if (held == kBlock) {
      WriteAll(caseFile, Block, kBlock);
      held = 0;
    }
  }
  char end[2];
  ReadAll(scratch, end, sizeof end);
  if (close(scratch) != 0) Fail("close tmp.tmp");
  if (unlink("tmp.tmp") != 0) Fail("delete tmp.tmp");
  Look(caseFile);
  HeldNames[HeldCount] = name;
  Held[HeldCount++] = Hold(caseFile);
  WriteAll(caseFile, Block, held);
  if (close(caseFile) != 0) Fail("close case file");
  // The closed file looked at through its hold, and its name: as long as
  // written, and still under its name.
  Look(Held[HeldCount - 1]);
  LookAtName(name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (argc - 1) % 3 != 0 || (argc - 1) / 3 > 64) {
    static_cast<void>(
        std::fputs("usage: vokgen_program_floor NAME COUNT STAGED_BYTES ...\n", stderr));
    return 2;
  }
  // As the program does; a failure would change nothing measured.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) < 0) Fail("standard descriptor");
  }
  const int directory = open(".", O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (directory < 0 || flock(directory, LOCK_EX | LOCK_NB) != 0) Fail("lock");
  // Some arc lines, as bytes to write: what they say does not matter.
  static const char kLine[8] = {'1', '2', '3', ' ', '4', '5', '6', '\n'};
  for (std::size_t k = 0; k < kBlock; k += sizeof kLine)
    std::memcpy(Block + k, kLine, sizeof kLine);
  for (int i = 1; i < argc; i += 3) {
    OneCase(argv[i], argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10));
  }
  LookAtHeld();
  while (HeldCount > 0) {
    if (close(Held[--HeldCount]) != 0) Fail("close hold");
  }
  return 0;
}
