#include "cases/text_file.h"

#include <algorithm>

#include "cases/error_stop.h"

int FlushTextFile(TextFile& file) {
  if (file.end == 0) return 0;
  const int code = HostWrite(file.handle, file.buffer, file.end);
  file.end = 0;
  return code;
}

int WriteTextSpilling(TextFile& file, const char* text, std::size_t length) {
  while (length > 0) {
    if (file.end == kTextBufferSize) {
      const int code = FlushTextFile(file);
      if (code != 0) return code;
    }
    const std::size_t part = std::min(length, kTextBufferSize - file.end);
    std::memcpy(file.buffer + file.end, text, part);
    file.end += part;
    text += part;
    length -= part;
  }
  return 0;
}

namespace {

// Refills an empty buffer; got is 0 only at the end of the file.
int FillTextFile(TextFile& file, std::size_t& got) {
  file.start = 0;
  file.end = 0;
  const int code = HostRead(file.handle, file.buffer, kTextBufferSize, got);
  if (code == 0) file.end = got;
  return code;
}

}  // namespace

int ReadTextLineSpanning(TextFile& file, char* line, std::size_t capacity,
                         std::size_t& length) {
  length = 0;
  bool sawAny = false;
  for (;;) {
    if (file.start == file.end) {
      std::size_t got = 0;
      const int code = FillTextFile(file, got);
      if (code != 0) return code;
      if (got == 0) return sawAny ? 0 : kReadPastEndCode;
    }
    sawAny = true;
    const char* const begin = file.buffer + file.start;
    const char* const stop = file.buffer + file.end;
    const char* p = begin;
    while (p != stop && *p != '\r' && *p != '\n') ++p;
    const std::size_t part =
        std::min(static_cast<std::size_t>(p - begin), capacity - length);
    std::memcpy(line + length, begin, part);
    length += part;
    file.start = static_cast<std::size_t>(p - file.buffer);
    if (p == stop) continue;
    ++file.start;
    if (*p == '\n') return 0;
    // A CR: take the LF after it too, even when it opens the next block.
    if (file.start == file.end) {
      std::size_t got = 0;
      const int code = FillTextFile(file, got);
      if (code != 0) return code;
      if (got == 0) return 0;
    }
    if (file.buffer[file.start] == '\n') ++file.start;
    return 0;
  }
}
