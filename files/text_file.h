// Buffered files over the host's file services (host.h). Each file has
// its own buffer and is handed to the host a block at a time.
//
// Every routine returns 0 on success, else the error code the error stop
// reports, and leaves the check to its caller.
//
//   CreateTextFile        create or truncate NAME for writing.
//   OpenOutputFile, EmptyOutputFile
//                         the same in two steps, so that the file can be
//                         looked at before anything of it is lost.
//   CreateFreshTextFile   remove NAME, then create it exclusively: a link
//                         planted under the name is removed, never followed.
//   LendTextBuffer        give a file the room its text is built in;
//                         files never written at once may share one.
//   TextCursor, TextRoom, CommitText
//                         (inline) build text in the buffer itself; full
//                         blocks go to the host. A commit past the slack
//                         stops the program (rows/commit_slack.h says what
//                         each writer may use of it).
//   CloseOutputFile       hand over what the buffer holds, then close.
//   OpenInputFile         open NAME for reading; a link is not followed,
//                         and a FIFO or device does not make it wait.
//   ReadText              read the next bytes, up to a limit, anywhere.
//   WatchTextFile         show a watcher every byte the file hands over
//                         or reads from now on, as it passes.
//   CloseInputFile        close a file opened for reading.
//   IdentifyFile          which file an open file is (host.h).
//   IdentifyFileSystem, FileMayBeStale, ReservingPays
//                         which kind of filesystem a file is on, and what
//                         that kind means: whether a file's size there may
//                         be a cache's, and whether reserving its room
//                         before writing it is faster there.
//   ReserveTextFile       reserve a file's room, where that pays.
//   PinFile, IdentifyPin, ReleasePin
//                         a second hold on a file open for writing, kept
//                         while it is closed and reopened by name, so that
//                         while it lasts no other file can take its
//                         identity, whatever the filesystem does with
//                         freed inode numbers.
#ifndef VOKGEN_FILES_TEXT_FILE_H_
#define VOKGEN_FILES_TEXT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/host.h"

constexpr std::size_t kTextBufferSize = std::size_t{256} * 1024;
// A caller building text in the buffer may run this far past the block
// before it commits; what lies past the block moves to the front when the
// block is handed over.
constexpr std::size_t kTextSlackSize = std::size_t{32} * 1024;
static_assert(kTextSlackSize <= kTextBufferSize, "the slack moves down in one copy");

// Who sees every byte a file hands over to the host, or reads from it, as
// it passes, while it is still in the cache: the checks of what a file
// holds keep what they need of it.
struct TextWatch {
  void (*see)(void* context, const char* data, std::size_t size);
  void* context;
};

// The room a file's text is built in: a block, and the slack a caller may
// run past it. Lent by the file's owner, never owned by the file.
struct TextBuffer {
  char bytes[kTextBufferSize + kTextSlackSize];
};

struct TextFile {
  HostHandle handle;
  // Bytes the buffer holds: at most kTextBufferSize between calls; a
  // commit may take it past, up to the slack, until the full block it
  // completes is handed over.
  std::size_t end;
  std::uint64_t handedOver;  // writing: bytes given to the host so far
  TextWatch watch;           // none (see is nullptr) once opened
  // A TextBuffer's bytes, lent (LendTextBuffer); reading uses none.
  char* buffer;
};

// A handle of its own on a file that is open for writing.
struct FilePin {
  HostHandle handle;
};

int CreateTextFile(TextFile& file, const char* name);
int OpenOutputFile(TextFile& file, const char* name);
int EmptyOutputFile(const TextFile& file);
int CreateFreshTextFile(TextFile& file, const char* name);
int CloseOutputFile(TextFile& file);
int OpenInputFile(TextFile& file, const char* name);
// Reads at most CAPACITY bytes into INTO; got is 0 only at the end of the
// file. A file open for reading uses no buffer of its own.
int ReadText(TextFile& file, char* into, std::size_t capacity, std::size_t& got);
int CloseInputFile(TextFile& file);
int IdentifyFile(const TextFile& file, FileIdentity& identity);
// NAME is the name FILE was created under.
int PinFile(const TextFile& file, const char* name, FilePin& pin);
int IdentifyPin(const FilePin& pin, FileIdentity& identity);
int IdentifyFileSystem(const TextFile& file, FileSystemKind& kind);
int ReserveTextFile(const TextFile& file, FileSystemKind kind, std::uint64_t length);
int ReleasePin(FilePin& pin);

// A FUSE kernel may answer for a file from what it last heard (a
// writeback cache keeps a size since changed through another name).
inline bool FileMayBeStale(FileSystemKind kind) { return kind == FileSystemKind::kFuse; }

// Where reserving a case file's room before it is written was measured
// faster than letting each write find its blocks: ext4, whose delayed
// allocation otherwise books every 4 KiB block as it is written. tmpfs
// was measured slower, xfs and btrfs no faster; elsewhere it is not tried.
inline bool ReservingPays(FileSystemKind kind) { return kind == FileSystemKind::kExt4; }

// A file given BUFFER to build its text in, which must hold nothing of
// another file's that has yet to be handed over. Nothing of FILE's own may
// be held yet either: its text starts at the buffer's start.
inline void LendTextBuffer(TextFile& file, TextBuffer& buffer) {
  file.buffer = buffer.bytes;
}

inline void WatchTextFile(TextFile& file, TextWatch watch) { file.watch = watch; }

// FlushTextFile hands over all the buffer holds; HandOverBlock one full
// block, keeping what lies past it.
int FlushTextFile(TextFile& file);
int HandOverBlock(TextFile& file);

// A caller may store up to kTextSlackSize bytes from TextCursor on, then
// passes the end of what it keeps to CommitText, which hands the host a
// block once one is full.
inline char* TextCursor(TextFile& file) { return file.buffer + file.end; }

// What fits before the block is full: never 0 after a commit.
inline std::size_t TextRoom(const TextFile& file) { return kTextBufferSize - file.end; }

// Stops the program: a caller stored past the buffer's slack (or before
// its start), which no caller may; the bytes past it are another's.
[[noreturn]] void StopOnOverrun();

inline int CommitText(TextFile& file, const char* cursor) {
  file.end = static_cast<std::size_t>(cursor - file.buffer);
  // One compare a commit, and commits are blocks apart: always checked.
  if (file.end > kTextBufferSize + kTextSlackSize) StopOnOverrun();
  return file.end < kTextBufferSize ? 0 : HandOverBlock(file);
}

#endif  // VOKGEN_FILES_TEXT_FILE_H_
