// Buffered text files over the host's plain file services. Each file has
// its own buffer and is handed to the host a block at a time.
//
// Every routine returns 0 on success, else the error code the error stop
// reports (see error_stop.h), and leaves the check to its caller.
//
//   CreateTextFile        create or truncate NAME for writing.
//   CreateFreshTextFile   remove NAME, then create it exclusively: a link
//                         planted under the name is replaced, never followed.
//   WriteText             (inline, below) append bytes; full blocks go to
//                         the host. WriteShortText is its fixed-size twin.
//   CloseOutputFile       hand over what the buffer holds, then close.
//   OpenInputFile         open NAME for reading (a link is not followed).
//   ReadTextLine          (inline, below) read up to the next CR LF, or a
//                         lone CR or LF, keeping at most CAPACITY bytes of
//                         the line; the line end is consumed, not stored.
//   CloseInputFile        close a file opened for reading.
//   RemoveFile            delete NAME.
//   WriteStandardOutput   write bytes to standard output and flush them.
//
// The routines that name the host live in text_file_posix.cc and
// text_file_windows.cc; the buffering is shared.
#ifndef VOKGEN_CASES_TEXT_FILE_H_
#define VOKGEN_CASES_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kTextBufferSize = std::size_t{64} * 1024;
// Lines this short are copied as one fixed-size block, which needs no call.
constexpr std::size_t kShortTextSize = 16;

struct TextFile {
  std::intptr_t handle;  // a descriptor, or a Windows HANDLE
  std::size_t start;     // reading: first byte of the buffer not yet read
  std::size_t end;       // bytes the buffer holds
  // The slack past the block lets short lines move as fixed-size copies.
  char buffer[kTextBufferSize + kShortTextSize];
};

int CreateTextFile(TextFile& file, const char* name);
int CreateFreshTextFile(TextFile& file, const char* name);
int CloseOutputFile(TextFile& file);
int OpenInputFile(TextFile& file, const char* name);
int CloseInputFile(TextFile& file);
int RemoveFile(const char* name);
void WriteStandardOutput(const char* text, std::size_t length);

// Shared buffering, used by the routines above, and by a caller that builds
// its lines in the buffer itself: it stores at buffer + end, moves end on,
// and calls FlushTextFile to hand the block over.
int FlushTextFile(TextFile& file);
int WriteTextSpilling(TextFile& file, const char* text, std::size_t length);
int ReadTextLineSpanning(TextFile& file, char* line, std::size_t capacity,
                         std::size_t& length);

// Host primitives for the shared buffering: a whole block or an error, and
// a read that gives 0 bytes only at the end of the file.
int HostWrite(std::intptr_t handle, const char* data, std::size_t length);
int HostRead(std::intptr_t handle, char* data, std::size_t capacity, std::size_t& got);

// Inline so that a line that fits, the usual case, costs a copy and no call.
inline int WriteText(TextFile& file, const char* text, std::size_t length) {
  if (length <= kTextBufferSize - file.end) {
    std::memcpy(file.buffer + file.end, text, length);
    file.end += length;
    return 0;
  }
  return WriteTextSpilling(file, text, length);
}

// As WriteText, where TEXT can be read for kShortTextSize bytes: a line that
// short moves as one fixed-size block, a longer one as WriteText moves it.
inline int WriteShortText(TextFile& file, const char* text, std::size_t length) {
  if (length <= kShortTextSize && kTextBufferSize - file.end >= kShortTextSize) {
    std::memcpy(file.buffer + file.end, text, kShortTextSize);
    file.end += length;
    return 0;
  }
  return WriteText(file, text, length);
}

// Inline for the usual case, a whole line and its CR LF in the buffer; the
// rest (refills, other line ends, long lines) takes the general path.
inline int ReadTextLine(TextFile& file, char* line, std::size_t capacity,
                        std::size_t& length) {
  const char* const begin = file.buffer + file.start;
  const char* const stop = file.buffer + file.end;
  const char* p = begin;
  while (p != stop && *p != '\r' && *p != '\n') ++p;
  const auto found = static_cast<std::size_t>(p - begin);
  if (stop - p >= 2 && p[0] == '\r' && p[1] == '\n' && found <= capacity) {
    if (found <= kShortTextSize && capacity >= kShortTextSize) {
      std::memcpy(line, begin, kShortTextSize);
    } else {
      std::memcpy(line, begin, found);
    }
    length = found;
    file.start += found + 2;
    return 0;
  }
  return ReadTextLineSpanning(file, line, capacity, length);
}

#endif  // VOKGEN_CASES_TEXT_FILE_H_
