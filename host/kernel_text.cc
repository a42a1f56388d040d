/*
 * Turns the kernel's text about locks and processes into numbers by moving pointers through it and
 * calling std::from_chars, so nothing is copied or allocated. A lock entry passes through
 * LockLineOf, which strips its prefix, and then ReadLockLine, which splits the fields;
 * NextFdinfoLock runs both on a descriptor's "lock:" lines. The scans stop at a NUL, so the texts
 * must end in one.
 */
#include "host/kernel_text.h"

#include <charconv>
#include <cstring>

namespace {

bool StartsWith(const char* text, const char* start) {
  return std::strncmp(text, start, std::strlen(start)) == 0;
}

// The end of the line TEXT starts, or of TEXT.
const char* LineEnd(const char* text) {
  const char* p = text;
  while (*p != '\0' && *p != '\n') ++p;
  return p;
}

// The next field of a line of fields parted by spaces, before END, or
// nullptr.
const char* NextField(const char* p, const char* end) {
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
  return p < end ? p : nullptr;
}

}  // namespace

bool ReadLockLine(const char* line, LockLine& lock) {
  // Fields are filled as they are read, so after a false return LOCK may hold part of a line.
  lock = LockLine{};
  const char* const end = LineEnd(line);
  const char* p = line;
  lock.waiting = StartsWith(p, "-> ");
  if (lock.waiting) p += 3;
  lock.kind = StartsWith(p, "FLOCK ")    ? LockKind::kFlock
              : StartsWith(p, "OFDLCK ") ? LockKind::kOfd
              : StartsWith(p, "POSIX ")  ? LockKind::kPosix
                                         : LockKind::kOther;
  // KIND MODE ACCESS PID MAJOR:MINOR:INODE START END
  const char* const mode = NextField(p, end);
  const char* const access = mode != nullptr ? NextField(mode, end) : nullptr;
  const char* const pid = access != nullptr ? NextField(access, end) : nullptr;
  const char* const file = pid != nullptr ? NextField(pid, end) : nullptr;
  if (file == nullptr) return false;
  lock.exclusive = end - access > 6 && StartsWith(access, "WRITE ");
  // from_chars accepts a minus sign, so an OFD lock's -1 is read; the space required after it
  // refuses a pid such as "53x".
  auto parsed = std::from_chars(pid, end, lock.maker);
  if (parsed.ec != std::errc{} || parsed.ptr == end || *parsed.ptr != ' ') return false;
  // "fe:00:247066" gives major 254, minor 0 and inode 247066: the first two are read in base 16,
  // the inode in base 10.
  parsed = std::from_chars(file, end, lock.on.major, 16);
  if (parsed.ec != std::errc{} || parsed.ptr == end || *parsed.ptr != ':') return false;
  parsed = std::from_chars(parsed.ptr + 1, end, lock.on.minor, 16);
  if (parsed.ec != std::errc{} || parsed.ptr == end || *parsed.ptr != ':') return false;
  parsed = std::from_chars(parsed.ptr + 1, end, lock.on.inode);
  // A line that stops right after the inode is refused, since its last digits may be lacking.
  return parsed.ec == std::errc{} && parsed.ptr != end && *parsed.ptr == ' ';
}

const char* LockLineOf(const char* entry) {
  if (StartsWith(entry, "lock:")) entry += 5;
  while (*entry == '\t' || *entry == ' ') ++entry;
  const char* p = entry;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == entry || p[0] != ':' || p[1] != ' ') return nullptr;
  p += 2;
  // A waiter's line in /proc/locks is indented further: "2:  -> FLOCK".
  while (*p == ' ') ++p;
  return p;
}

bool NextFdinfoLock(const char*& cursor, LockLine& lock) {
  while (*cursor != '\0') {
    const char* const line = cursor;
    const char* const end = LineEnd(line);
    // The cursor moves on before the line is parsed, so an unreadable line is skipped once; at the
    // NUL it stays put and later calls return false.
    cursor = *end == '\n' ? end + 1 : end;
    if (!StartsWith(line, "lock:")) continue;
    const char* const found = LockLineOf(line);
    if (found != nullptr && found < end && ReadLockLine(found, lock)) return true;
  }
  return false;
}

int PidsInNSpid(const char* status) {
  for (const char* line = status; *line != '\0';) {
    const char* const end = LineEnd(line);
    if (StartsWith(line, "NSpid:")) {
      int pids = 0;
      const char* p = line + 6;
      for (;;) {
        while (p < end && (*p == '\t' || *p == ' ')) ++p;
        if (p == end) return pids;
        long pid = 0;
        const auto parsed = std::from_chars(p, end, pid);
        // One bad field makes the whole count 0, not a partial one: "42x" stops at the x.
        if (parsed.ec != std::errc{} || pid <= 0 ||
            (parsed.ptr != end && *parsed.ptr != '\t' && *parsed.ptr != ' ')) {
          return 0;
        }
        ++pids;
        p = parsed.ptr;
      }
    }
    line = *end == '\n' ? end + 1 : end;
  }
  return 0;
}

long ParentInStat(const char* text) {
  const char* const nameEnd = std::strrchr(text, ')');
  // ") S PPID ...": the state, then the parent.
  if (nameEnd == nullptr || std::strlen(nameEnd) < 5) return 0;
  long parent = 0;
  // Skips ") S " to reach the parent's digits; the length check above ensures a character is
  // there.
  const char* const from = nameEnd + 4;
  if (std::from_chars(from, from + std::strlen(from), parent).ec != std::errc{}) return 0;
  return parent;
}

unsigned long NamespaceInode(const char* link) {
  const char* const open = std::strchr(link, '[');
  if (open == nullptr) return 0;
  unsigned long inode = 0;
  // The range ends at the NUL, so the character where parsing stops can be read even when the "]"
  // is absent.
  const auto parsed = std::from_chars(open + 1, open + std::strlen(open), inode);
  return parsed.ec == std::errc{} && *parsed.ptr == ']' && parsed.ptr[1] == '\0' ? inode
                                                                                 : 0;
}
