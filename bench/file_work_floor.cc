// The floor under a run of vokgen: the file work that staging the arcs
// needs, whatever the code looks like, with no generating at all. For each
// case it creates the case file, writes the staged bytes to tmp.tmp in
// 256 KiB blocks, closes and reopens it, copies it back behind a count line
// (less the last line end), deletes it and closes the case file.
// Not installed; the whole-run timing script runs it beside vokgen. Like
// vokgen it needs nothing but the C library, so that both start alike.
// Usage: vokgen_floor [-b KIB] NAME COUNT STAGED_BYTES [NAME COUNT STAGED_BYTES ...]
// -b sets another block size, up to 1024 KiB, to compare designs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kDefaultBlock = std::size_t{256} * 1024;  // vokgen's own
constexpr std::size_t kLargestBlock = std::size_t{1024} * 1024;
std::size_t BlockSize = kDefaultBlock;
char Block[kLargestBlock];

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

void WriteAll(int descriptor, const char* data, std::size_t length) {
  if (write(descriptor, data, length) != static_cast<ssize_t>(length)) Fail("write");
}

void OneCase(const char* name, const char* count, std::size_t staged) {
  const int caseFile = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (caseFile < 0) Fail("open case file");
  if (unlink("tmp.tmp") != 0 && errno != ENOENT) Fail("unlink");
  int scratch = open("tmp.tmp", O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (scratch < 0) Fail("create tmp.tmp");
  for (std::size_t left = staged; left > 0;) {
    const std::size_t part = left < BlockSize ? left : BlockSize;
    WriteAll(scratch, Block, part);
    left -= part;
  }
  if (close(scratch) != 0) Fail("close tmp.tmp");

  scratch = open("tmp.tmp", O_RDONLY);
  if (scratch < 0) Fail("open tmp.tmp");
  std::size_t held = std::strlen(count);
  std::memcpy(Block, count, held);
  Block[held++] = '\r';
  Block[held++] = '\n';
  for (std::size_t due = staged - 2; due > 0;) {
    const std::size_t room = BlockSize - held;
    const ssize_t got = read(scratch, Block + held, room < due ? room : due);
    if (got <= 0) Fail("read tmp.tmp");
    held += static_cast<std::size_t>(got);
    due -= static_cast<std::size_t>(got);
    if (held == BlockSize) {
      WriteAll(caseFile, Block, BlockSize);
      held = 0;
    }
  }
  WriteAll(caseFile, Block, held);
  if (close(scratch) != 0) Fail("close tmp.tmp");
  if (unlink("tmp.tmp") != 0) Fail("delete tmp.tmp");
  if (close(caseFile) != 0) Fail("close case file");
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "-b") == 0) {
    BlockSize = std::strtoull(argv[2], nullptr, 10) * 1024;
    first = 3;
  }
  if ((argc - first) % 3 != 0 || BlockSize == 0 || BlockSize > kLargestBlock) {
    std::fprintf(stderr, "usage: vokgen_floor [-b KIB] NAME COUNT STAGED_BYTES ...\n");
    return 2;
  }
  for (int i = first; i < argc; i += 3) {
    for (std::size_t k = 0; k < BlockSize; k += 8) std::memcpy(Block + k, "123 456\n", 8);
    OneCase(argv[i], argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10));
  }
  return 0;
}
