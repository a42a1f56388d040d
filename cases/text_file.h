// Buffered text files over the host's plain file services. Each file has
// its own buffer and is handed to the host a block at a time.
//
// Every routine returns 0 on success, else the error code the error stop
// reports (see error_stop.h), and leaves the check to its caller.
//
//   CreateTextFile        create or truncate NAME for writing.
//   CreateFreshTextFile   remove NAME, then create it exclusively: a link
//                         planted under the name is replaced, never followed.
//   WriteText             append bytes; full blocks go to the host.
//   CloseOutputFile       hand over what the buffer holds, then close.
//   OpenInputFile         open NAME for reading (a link is not followed).
//   ReadTextLine          read up to the next CR LF (or lone CR or LF),
//                         keeping at most CAPACITY bytes of the line; the
//                         line end is consumed and not stored.
//   CloseInputFile        close a file opened for reading.
//   RemoveFile            delete NAME.
//   WriteStandardOutput   write bytes to standard output, unbuffered.
//
// The routines that name the host live in text_file_posix.cc and
// text_file_windows.cc; the buffering is shared.
#ifndef VOKGEN_CASES_TEXT_FILE_H_
#define VOKGEN_CASES_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kTextBufferSize = 64 * 1024;

struct TextFile {
  std::intptr_t handle;  // a descriptor, or a Windows HANDLE
  std::size_t start;     // reading: first byte of the buffer not yet read
  std::size_t end;       // bytes the buffer holds
  char buffer[kTextBufferSize];
};

int CreateTextFile(TextFile& file, const char* name);
int CreateFreshTextFile(TextFile& file, const char* name);
int CloseOutputFile(TextFile& file);
int OpenInputFile(TextFile& file, const char* name);
int ReadTextLine(TextFile& file, char* line, std::size_t capacity, std::size_t& length);
int CloseInputFile(TextFile& file);
int RemoveFile(const char* name);
void WriteStandardOutput(const char* text, std::size_t length);

// Shared buffering, used by the routines above.
int FlushTextFile(TextFile& file);
int WriteTextSpilling(TextFile& file, const char* text, std::size_t length);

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

#endif  // VOKGEN_CASES_TEXT_FILE_H_
