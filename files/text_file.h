// Buffered files over the host's plain file services. Each file has its
// own buffer and is handed to the host a block at a time.
//
// Every routine returns 0 on success, else the error code the error stop
// reports, and leaves the check to its caller.
//
//   CreateTextFile        create or truncate NAME for writing.
//   CreateFreshTextFile   remove NAME, then create it exclusively: a link
//                         planted under the name is removed, never followed.
//   TextCursor, TextRoom, CommitText
//                         (inline) build text in the buffer itself; full
//                         blocks go to the host.
//   CloseOutputFile       hand over what the buffer holds, then close.
//   OpenInputFile         open NAME for reading; a link is not followed,
//                         and a FIFO or device does not make it wait.
//   ReadText              read the next bytes, up to a limit, anywhere.
//   SumTextFile           keep a checksum of the bytes the file hands over
//                         or reads from now on (byte_sum.h).
//   CloseInputFile        close a file opened for reading.
//   IdentifyFile          which file an open file is, its size, its
//                         number of names, and whether it is a regular
//                         file.
//   FileGoneCode          the host's code for a file that is not there.
//   PinFile, IdentifyPin, ReleasePin
//                         a second hold on a file open for writing, kept
//                         while it is closed and reopened by name, so that
//                         while it lasts no other file can take its
//                         identity, whatever the filesystem does with
//                         freed inode numbers.
//   RemoveFile            delete NAME; a link is removed, not its target.
//   WriteStandardOutput, WriteStandardError
//                         write bytes to standard output or error, with
//                         the host's own write call: nothing is allocated.
//
// The routines that name the host live in text_file_posix.cc and
// text_file_windows.cc; the buffering is shared.
#ifndef VOKGEN_FILES_TEXT_FILE_H_
#define VOKGEN_FILES_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/byte_sum.h"
#include "files/error_stop.h"

constexpr std::size_t kTextBufferSize = std::size_t{256} * 1024;
// A caller building text in the buffer may run this far past the block
// before it commits; what lies past the block moves to the front when the
// block is handed over.
constexpr std::size_t kTextSlackSize = std::size_t{32} * 1024;
static_assert(kTextSlackSize <= kTextBufferSize, "the slack moves down in one copy");

struct TextFile {
  std::intptr_t handle;      // a descriptor, or a Windows HANDLE
  std::size_t end;           // bytes the buffer holds, never above kTextBufferSize
  std::uint64_t handedOver;  // writing: bytes given to the host so far
  // When set, every byte handed to the host, or read from it, is added
  // here as it passes, while it is still in the cache.
  ByteSum* sum;
  char buffer[kTextBufferSize + kTextSlackSize];
};

struct FileIdentity {
  std::uint64_t volume;  // device, or volume serial number
  std::uint64_t index;   // inode, or file index
  std::uint64_t size;
  std::uint64_t links;  // names the file has left; 0 once its last is gone
  bool regular;         // a plain file, not a FIFO, device or directory
};

// A descriptor or HANDLE of its own on a file that is open for writing.
struct FilePin {
  std::intptr_t handle;
};

inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

int CreateTextFile(TextFile& file, const char* name);
int CreateFreshTextFile(TextFile& file, const char* name);
int CloseOutputFile(TextFile& file);
int OpenInputFile(TextFile& file, const char* name);
// Reads at most CAPACITY bytes into INTO; got is 0 only at the end of the
// file. A file open for reading uses no buffer of its own.
int ReadText(TextFile& file, char* into, std::size_t capacity, std::size_t& got);
int CloseInputFile(TextFile& file);
int IdentifyFile(const TextFile& file, FileIdentity& identity);
int FileGoneCode();
// NAME is the name FILE was created under; a pin that is not that file
// gives kFileChangedCode.
int PinFile(const TextFile& file, const char* name, FilePin& pin);
int IdentifyPin(const FilePin& pin, FileIdentity& identity);
int ReleasePin(FilePin& pin);
int RemoveFile(const char* name);
int WriteStandardOutput(const char* text, std::size_t length);
int WriteStandardError(const char* text, std::size_t length);

inline void SumTextFile(TextFile& file, ByteSum& sum) {
  StartByteSum(sum);
  file.sum = &sum;
}

// Shared buffering. FlushTextFile hands over all the buffer holds;
// HandOverBlock one full block, keeping what lies past it.
int FlushTextFile(TextFile& file);
int HandOverBlock(TextFile& file);

// Host primitives for the shared buffering: a write that goes on after a
// partial one until all is stored (a write that stores nothing fails), and
// a read that gives 0 bytes only at the end of the file.
int HostWrite(std::intptr_t handle, const char* data, std::size_t length);
int HostRead(std::intptr_t handle, char* data, std::size_t capacity, std::size_t& got);

// A caller may store up to kTextSlackSize bytes from TextCursor on, then
// passes the end of what it keeps to CommitText, which hands the host a
// block once one is full.
inline char* TextCursor(TextFile& file) { return file.buffer + file.end; }

// What fits before the block is full: never 0 after a commit.
inline std::size_t TextRoom(const TextFile& file) { return kTextBufferSize - file.end; }

inline int CommitText(TextFile& file, const char* cursor) {
  file.end = static_cast<std::size_t>(cursor - file.buffer);
  return file.end < kTextBufferSize ? 0 : HandOverBlock(file);
}

#endif  // VOKGEN_FILES_TEXT_FILE_H_
