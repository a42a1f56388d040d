/*
 * Parses kernel text in place: small helpers move a pointer through a NUL-terminated string, and
 * std::from_chars turns the digits into numbers. An entry goes to LockLineOf first; the pointer it
 * returns, into that same entry, is where ReadLockLine starts. Input that doesn't fit gives false,
 * nullptr or 0.
 */
#include "host/kernel_text.h"

#include <charconv>
#include <cstring>

namespace {

// The next field of a line of fields parted by spaces, or nullptr.
const char* NextField(const char* p) {
  // P must stand on a field, not on the spaces before it: the search is for the space that ends
  // that field.
  p = std::strchr(p, ' ');
  while (p != nullptr && *p == ' ') ++p;
  return p != nullptr && *p != '\0' && *p != '\n' ? p : nullptr;
}

bool StartsWith(const char* text, const char* start) {
  return std::strncmp(text, start, std::strlen(start)) == 0;
}

// The end of the line TEXT starts, or of TEXT.
const char* LineEnd(const char* text) {
  const char* const end = std::strchr(text, '\n');
  return end != nullptr ? end : text + std::strlen(text);
}

}  // namespace

bool ReadLockLine(const char* line, LockLine& lock) {
  lock = LockLine{};
  const char* p = line;
  lock.waiting = StartsWith(p, "-> ");
  if (lock.waiting) p += 3;
  // The space after each name is part of the match, so a longer word falls to kOther, and the line
  // is still read.
  lock.kind = StartsWith(p, "FLOCK ")    ? LockKind::kFlock
              : StartsWith(p, "OFDLCK ") ? LockKind::kOfd
              : StartsWith(p, "POSIX ")  ? LockKind::kPosix
                                         : LockKind::kOther;
  // KIND MODE ACCESS PID MAJOR:MINOR:INODE START END
  const char* const mode = NextField(p);
  const char* const access = mode != nullptr ? NextField(mode) : nullptr;
  const char* const pid = access != nullptr ? NextField(access) : nullptr;
  const char* const file = pid != nullptr ? NextField(pid) : nullptr;
  // A missing field makes each later one nullptr, so this one test covers all four.
  if (file == nullptr) return false;
  lock.exclusive = StartsWith(access, "WRITE ");
  const char* const end = LineEnd(line);
  auto parsed = std::from_chars(pid, end, lock.maker);
  // If the digits run up to END, parsed.ptr is on the newline or NUL there, which fails this test.
  if (parsed.ec != std::errc{} || *parsed.ptr != ' ') return false;
  // "fe:00:247066" gives major 254, minor 0, inode 247066.
  parsed = std::from_chars(file, end, lock.on.major, 16);
  if (parsed.ec != std::errc{} || *parsed.ptr != ':') return false;
  parsed = std::from_chars(parsed.ptr + 1, end, lock.on.minor, 16);
  if (parsed.ec != std::errc{} || *parsed.ptr != ':') return false;
  parsed = std::from_chars(parsed.ptr + 1, end, lock.on.inode);
  return parsed.ec == std::errc{} && *parsed.ptr == ' ';
}

const char* LockLineOf(const char* entry) {
  if (StartsWith(entry, "lock:")) entry += 5;
  while (*entry == '\t' || *entry == ' ') ++entry;
  const char* p = entry;
  while (*p >= '0' && *p <= '9') ++p;
  // Without p == entry, ": FLOCK" would pass with no number.
  if (p == entry || p[0] != ':' || p[1] != ' ') return nullptr;
  return p + 2;
}

long ParentInStat(const char* text) {
  const char* const nameEnd = std::strrchr(text, ')');
  // ") S PPID ...": the state, then the parent.
  if (nameEnd == nullptr || std::strlen(nameEnd) < 5) return 0;
  long parent = 0;
  // Skips ") R " in "77 (a) (b) S 1 c) R 5 77", giving 5.
  const char* const from = nameEnd + 4;
  if (std::from_chars(from, from + std::strlen(from), parent).ec != std::errc{}) return 0;
  return parent;
}

unsigned long NamespaceInode(const char* link) {
  const char* const open = std::strchr(link, '[');
  if (open == nullptr) return 0;
  unsigned long inode = 0;
  const auto parsed = std::from_chars(open + 1, open + std::strlen(open), inode);
  // At a NUL the first comparison fails, so parsed.ptr[1] is not read past the end.
  return parsed.ec == std::errc{} && *parsed.ptr == ']' && parsed.ptr[1] == '\0' ? inode
                                                                                 : 0;
}
