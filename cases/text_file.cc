/*
 * Moves bytes between a TextFile's buffer and the host; a failed write leaves the buffer and its
 * counts unchanged.
 */
#include "cases/text_file.h"

#include <algorithm>

int FlushTextFile(TextFile& file) {
  if (file.end == 0) return 0;
  const int code = HostWrite(file.handle, file.buffer, file.end);
  if (code != 0) return code;
  file.handedOver += file.end;
  file.end = 0;
  return 0;
}

// Needs end to be at least kTextBufferSize: the bytes in the slack, at most 16, move to the front
// as the next block's start.
int HandOverBlock(TextFile& file) {
  const int code = HostWrite(file.handle, file.buffer, kTextBufferSize);
  if (code != 0) return code;
  file.handedOver += kTextBufferSize;
  file.end -= kTextBufferSize;
  std::memcpy(file.buffer, file.buffer + kTextBufferSize, file.end);
  return 0;
}

int WriteTextSpilling(TextFile& file, const char* text, std::size_t length) {
  while (length > 0) {
    if (file.end == kTextBufferSize) {
      const int code = FlushTextFile(file);
      if (code != 0) return code;
    }
    // Needs end within the block, since the unsigned subtraction would wrap.
    const std::size_t part = std::min(length, kTextBufferSize - file.end);
    std::memcpy(file.buffer + file.end, text, part);
    file.end += part;
    text += part;
    length -= part;
  }
  return 0;
}

int ReadText(TextFile& file, char* into, std::size_t capacity, std::size_t& got) {
  // A failed read then still reports 0 bytes.
  got = 0;
  return HostRead(file.handle, into, capacity, got);
}
