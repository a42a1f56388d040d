// A fuzz target (clang's libFuzzer, built with AddressSanitizer and
// UndefinedBehaviorSanitizer) for the parsers of kernel text: lock lines
// of /proc/locks and fdinfo, /proc/PID/stat, the NSpid line of
// /proc/PID/status and a namespace's link. Each input is a text as the
// kernel might give it, NUL-ended as the host reads it; every parser runs
// on it whole and from every line on. A read outside the text, an
// overflow, or a cursor that stands still or leaves the text, is a find.
// Seeds: tests/kernel_text_seeds, real lines from ext4, btrfs, xfs, tmpfs
// and overlay.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/kernel_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The host reads kernel text into a buffer and ends it with a NUL, so a
  // NUL inside is where the parsers see the text end.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const char* const start = text.data();
  const char* const end = start + std::strlen(start);
  for (const char* line = start;; ++line) {
    LockLine lock{};
    static_cast<void>(ReadLockLine(line, lock));
    if (const char* const found = LockLineOf(line); found != nullptr) {
      if (found < line || found > end) __builtin_trap();
      static_cast<void>(ReadLockLine(found, lock));
    }
    line = std::strchr(line, '\n');
    if (line == nullptr) break;
  }
  const char* cursor = start;
  LockLine lock{};
  while (NextFdinfoLock(cursor, lock)) {
    if (cursor <= start || cursor > end) __builtin_trap();
  }
  if (cursor != end) __builtin_trap();
  static_cast<void>(ParentInStat(start));
  if (PidsInNSpid(start) < 0) __builtin_trap();
  static_cast<void>(NamespaceInode(start));
  return 0;
}
