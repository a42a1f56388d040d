// Everything the program asks of its system, behind one interface with
// one file for each system: host_posix.cc and host_windows.cc. Each routine
// returns 0, or the code of its failure, and leaves the check to its
// caller. Nothing is allocated. It depends on nothing else of the
// program's.
//
// Codes, the exit status a failure ends the run with: the host's own error
// number where it lies in 1..255, else one of the program's own below.
//   CodeFromHostError(number)  the code for an error number of this host:
//                              its full-disk and full-quota numbers give
//                              kDiskFullCode, the rest ExitCodeFrom.
//   ProgramCode(code)          a code of the program's own (kDiskFullCode
//                              for a write that stored nothing), whose
//                              words are the program's, not a number's.
//   LastHostFailure()          the last failure a routine gave a code for:
//                              its host number (0 for a code of the
//                              program's own) and its code.
//
// Files, by name relative to the current directory or by handle:
//   CreateHostFile(name, handle)       create for writing, or open the
//                                      file there as it is: nothing is
//                                      truncated yet. Every write lands
//                                      at the file's end as it is by then,
//                                      so a file cut meanwhile stays short
//                                      and never grows back around a hole.
//   EmptyHostFile(handle)              truncate a regular file to nothing;
//                                      a FIFO or device is left as it is,
//                                      as a shell's `>` leaves it.
//   CreateFreshHostFile(name, handle)  remove NAME, then create it
//                                      exclusively, readable and writable
//                                      by its owner whatever the umask: a
//                                      link planted under the name is
//                                      removed, never followed.
//   OpenHostFile(name, handle)         open for reading; a link is not
//                                      followed, and a FIFO or device does
//                                      not make it wait.
//   HostWrite(handle, data, length)    write it all: a write that stored
//                                      part goes on with the rest, one that
//                                      stores nothing fails.
//   HostRead(handle, data, capacity, got)
//                                      read up to CAPACITY bytes; got is 0
//                                      only at the end of the file.
//   CloseHostFile(handle)
//   IdentifyHostFile(handle, identity) which file it is, its size, its
//                                      number of names, and whether it is
//                                      a regular file.
//   IdentifyHostName(name, identity)   the same of the file NAME leads to
//                                      now, a link followed as an open for
//                                      reading follows it.
//   PinHostFile(handle, name, pin)     a second handle of its own on the
//                                      file HANDLE (created as NAME) has
//                                      open, so that while it lasts no
//                                      other file can take the file's
//                                      identity; a pin that is not that
//                                      file gives kFileChangedCode.
//   IdentifyHostFileSystem(handle, kind)
//                                      which kind of filesystem the file
//                                      is on, of those the run treats in
//                                      ways of their own (FileSystemKind);
//                                      kOther for any other, and on hosts
//                                      that cannot tell.
//   ReserveHostFile(handle, length)    have the filesystem set aside room
//                                      for the file's first LENGTH bytes
//                                      without changing its size; where
//                                      the host cannot, nothing is done.
//                                      A refusal changes nothing written.
//   ReopenHostFile(handle, direct, reader)
//                                      a read handle of its own on the
//                                      very file HANDLE is open on,
//                                      whatever stands under its name by
//                                      now; with DIRECT its reads skip the
//                                      pages and sizes the kernel keeps.
//                                      Fails where the system refuses it
//                                      (no such reads there, no read
//                                      right, no way to name the file).
//   DropHostFileCache(handle)          the pages the kernel keeps of the
//                                      file go, so that the next reads ask
//                                      the filesystem; fails where the
//                                      host cannot.
//   ReadHostFileAt(handle, offset, data, capacity, got)
//                                      read up to CAPACITY bytes from
//                                      OFFSET on (DATA aligned to 4096
//                                      bytes, and OFFSET and CAPACITY
//                                      multiples of it, for a DIRECT
//                                      reader); got is 0 only at the end.
//   RemoveFile(name)                   delete NAME; a link is removed, not
//                                      its target.
//   IsFileGone(code)                   whether CODE, the last failure's,
//                                      says that there is no file there;
//                                      it keeps no failure of its own.
//   FileExistsCode()                   the code for a file that is there.
//   WriteStandardOutput(text, length), WriteStandardError(text, length)
//
// The process, before its first file step:
//   IgnoreWriteSignals()       no signal may end a write or the error stop
//                              (a failed write reports its error instead).
//                              Set before anything at all is written.
//   OpenStandardDescriptors()  the standard descriptors are open, so that
//                              no file of the run can take the place of one.
//   (The directory's lock: host_lock.h.)
//   ReadSystemRandom(out, size)
//                              SIZE bytes (at most 256) from the system's
//                              random source, for a seed, never for
//                              anything a file holds; false where the
//                              system has none to give.
//   ReadClocks(wall, steady)   the wall clock and a steady clock, in the
//                              host's own units; a seed's fallback, never
//                              for anything a file holds. Cannot fail.
//   UseUserCharacterSet()      from now on characters are told apart as
//                              the user's locale says (LC_CTYPE), for the
//                              quoting of text the user gave; nothing else
//                              depends on it.
//   PrintableCharacterAt(data, length) (text_builder.h)
//                              the length of the character at DATA that
//                              the user's character set prints as one of
//                              its own, or 0: in a UTF-8 locale a printable
//                              character, in any other every byte above
//                              127 is 0.
//   DescribeHostError(number, out, capacity)
//                              the system's own words for a host error
//                              number, at most CAPACITY bytes at OUT, no
//                              line end; returns how many it wrote.
#ifndef VOKGEN_HOST_HOST_H_
#define VOKGEN_HOST_HOST_H_

#include <cstddef>
#include <cstdint>

// The line end of every message on standard output and standard error but
// the error stop's own line (which always ends in CR LF): the system's own.
// The files' line ends are their format's.
#ifdef _WIN32
#define VOKGEN_NEWLINE "\r\n"
#else
#define VOKGEN_NEWLINE "\n"
#endif

// A scratch file read back that is not the one written, or not whole, or
// not the bytes written.
constexpr int kFileChangedCode = 100;
// A write that stored nothing, or a full disk or quota.
constexpr int kDiskFullCode = 101;
// A host error number of 0 or above 255: a failure must never exit 0, nor
// wrap into another code.
constexpr int kUnknownErrorCode = 255;

// Clamps any number into an exit code of a failure, 1..255.
constexpr int ExitCodeFrom(unsigned long number) {
  return number == 0 || number > 255 ? kUnknownErrorCode : static_cast<int>(number);
}

struct HostFailure {
  unsigned long number;
  int code;
};

int CodeFromHostError(unsigned long number);
int ProgramCode(int code);
HostFailure LastHostFailure();

// A descriptor, or a Windows HANDLE.
using HostHandle = std::intptr_t;

struct FileIdentity {
  std::uint64_t volume;  // device, or volume serial number
  std::uint64_t index;   // inode, or file index
  std::uint64_t size;
  std::uint64_t links;  // names the file has left; 0 once its last is gone
  bool regular;         // a plain file, not a FIFO, device or directory
};

// The kinds of filesystem the run treats in ways of their own: a FUSE
// filesystem's kernel may answer for a file from a cache of its own that a
// change through another name does not reach (a writeback cache keeps its
// size); ext4 is faster with a file's room reserved before it is written.
enum class FileSystemKind { kOther, kFuse, kExt4 };

inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

int CreateHostFile(const char* name, HostHandle& handle);
int EmptyHostFile(HostHandle handle);
int CreateFreshHostFile(const char* name, HostHandle& handle);
int OpenHostFile(const char* name, HostHandle& handle);
int HostWrite(HostHandle handle, const char* data, std::size_t length);
int HostRead(HostHandle handle, char* data, std::size_t capacity, std::size_t& got);
int CloseHostFile(HostHandle handle);
int IdentifyHostFile(HostHandle handle, FileIdentity& identity);
int IdentifyHostName(const char* name, FileIdentity& identity);
int PinHostFile(HostHandle handle, const char* name, HostHandle& pin);
int IdentifyHostFileSystem(HostHandle handle, FileSystemKind& kind);
int ReserveHostFile(HostHandle handle, std::uint64_t length);
int ReopenHostFile(HostHandle handle, bool direct, HostHandle& reader);
int DropHostFileCache(HostHandle handle);
int ReadHostFileAt(HostHandle handle, std::uint64_t offset, char* data,
                   std::size_t capacity, std::size_t& got);
int RemoveFile(const char* name);
bool IsFileGone(int code);
int FileExistsCode();
int WriteStandardOutput(const char* text, std::size_t length);
int WriteStandardError(const char* text, std::size_t length);

int IgnoreWriteSignals();
int OpenStandardDescriptors();
bool ReadSystemRandom(void* out, std::size_t size);
void ReadClocks(std::uint64_t& wall, std::uint64_t& steady);
std::size_t DescribeHostError(unsigned long number, char* out, std::size_t capacity);
void UseUserCharacterSet();

#endif  // VOKGEN_HOST_HOST_H_
