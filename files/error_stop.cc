#include "files/error_stop.h"

#include <cstdlib>
#include <cstring>

#include "files/text_file.h"

namespace {

char* PutHex4(unsigned value, char* out) {
  const char* const hex = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = hex[(value >> shift) & 0xFU];
  return out;
}

}  // namespace

std::size_t FormatErrorLine(int code, std::uint32_t location, char* out) {
  char* p = out;
  const char prefix[] = "Runtime error ";
  std::memcpy(p, prefix, sizeof prefix - 1);
  p += sizeof prefix - 1;
  *p++ = static_cast<char>('0' + code / 100);
  *p++ = static_cast<char>('0' + code / 10 % 10);
  *p++ = static_cast<char>('0' + code % 10);
  const char at[] = " at ";
  std::memcpy(p, at, sizeof at - 1);
  p += sizeof at - 1;
  p = PutHex4(location >> 16, p);
  *p++ = ':';
  p = PutHex4(location & 0xFFFFU, p);
  *p++ = '.';
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

void ErrorStop(int code, std::uint32_t location) {
  code = ErrorCodeFromHost(code > 0 ? static_cast<unsigned long>(code) : 0);
  char line[kErrorLineSize];
  const std::size_t length = FormatErrorLine(code, location, line);
  // If even this line cannot be written there is nobody left to tell; the
  // exit status still carries the code.
  static_cast<void>(WriteStandardOutput(line, length));
  // Nothing is flushed or removed: the files stay as they reached the disk.
  std::_Exit(code);
}
