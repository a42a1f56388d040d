/*
 * Moves text between a buffer and the host's file handles, returning the host's error code as it
 * stands. Writers open a file, fill its lent buffer, and pass on full blocks through HandOverBlock
 * and the remainder through FlushTextFile on closing. Reads bypass the buffer. Both directions
 * show the watcher only bytes whose transfer succeeded.
 */
#include "files/text_file.h"

#include <cstdlib>

namespace {

// Leaves buffer alone, so a lent buffer survives reopening. The watch is dropped, so WatchTextFile
// must come after the open.
void StartEmpty(TextFile& file, HostHandle handle) {
  file.handle = handle;
  file.end = 0;
  file.handedOver = 0;
  file.watch = TextWatch{nullptr, nullptr};
}

// A file just opened as HANDLE, when CODE says the opening was done.
int StartIfDone(TextFile& file, int code, HostHandle handle) {
  if (code == 0) StartEmpty(file, handle);
  return code;
}

void Show(const TextFile& file, const char* data, std::size_t size) {
  if (file.watch.see != nullptr) file.watch.see(file.watch.context, data, size);
}

}  // namespace

int OpenOutputFile(TextFile& file, const char* name) {
  HostHandle handle = 0;
  const int code = CreateHostFile(name, handle);
  return StartIfDone(file, code, handle);
}

int EmptyOutputFile(const TextFile& file) { return EmptyHostFile(file.handle); }

int CreateTextFile(TextFile& file, const char* name) {
  const int code = OpenOutputFile(file, name);
  return code != 0 ? code : EmptyOutputFile(file);
}

int CreateFreshTextFile(TextFile& file, const char* name) {
  HostHandle handle = 0;
  const int code = CreateFreshHostFile(name, handle);
  return StartIfDone(file, code, handle);
}

int FlushTextFile(TextFile& file) {
  // With nothing held, neither the host nor the watcher is called.
  if (file.end == 0) return 0;
  const int code = HostWrite(file.handle, file.buffer, file.end);
  if (code != 0) return code;
  Show(file, file.buffer, file.end);
  file.handedOver += file.end;
  file.end = 0;
  return 0;
}

// Needs end to be at least kTextBufferSize, as CommitText ensures; a smaller end would wrap in the
// subtraction. With end at 262244, 262144 bytes go out, and the last 100 move to the front,
// leaving end at 100.
int HandOverBlock(TextFile& file) {
  const int code = HostWrite(file.handle, file.buffer, kTextBufferSize);
  if (code != 0) return code;
  Show(file, file.buffer, kTextBufferSize);
  file.handedOver += kTextBufferSize;
  file.end -= kTextBufferSize;
  // The slack is no longer than the block, so source and destination cannot overlap and memcpy
  // will do.
  std::memcpy(file.buffer, file.buffer + kTextBufferSize, file.end);
  return 0;
}

int CloseOutputFile(TextFile& file) {
  const int code = FlushTextFile(file);
  if (code != 0) return code;
  return CloseHostFile(file.handle);
}

int OpenInputFile(TextFile& file, const char* name) {
  HostHandle handle = 0;
  const int code = OpenHostFile(name, handle);
  return StartIfDone(file, code, handle);
}

int ReadText(TextFile& file, char* into, std::size_t capacity, std::size_t& got) {
  got = 0;
  const int code = HostRead(file.handle, into, capacity, got);
  if (code != 0) return code;
  // At the end of the file the watcher is still called, with a size of 0.
  Show(file, into, got);
  return 0;
}

int CloseInputFile(TextFile& file) { return CloseHostFile(file.handle); }

int IdentifyFile(const TextFile& file, FileIdentity& identity) {
  return IdentifyHostFile(file.handle, identity);
}

int PinFile(const TextFile& file, const char* name, FilePin& pin) {
  return PinHostFile(file.handle, name, pin.handle);
}

int IdentifyPin(const FilePin& pin, FileIdentity& identity) {
  return IdentifyHostFile(pin.handle, identity);
}

int IdentifyFileSystem(const TextFile& file, FileSystemKind& kind) {
  return IdentifyHostFileSystem(file.handle, kind);
}

// On kinds where reserving does not pay, this does nothing and reports success.
int ReserveTextFile(const TextFile& file, FileSystemKind kind, std::uint64_t length) {
  return ReservingPays(kind) ? ReserveHostFile(file.handle, length) : 0;
}

int ReleasePin(FilePin& pin) { return CloseHostFile(pin.handle); }

void StopOnOverrun() {
  static const char text[] =
      "vokgen: internal error: text was stored past the end of a file buffer's "
      "slack" VOKGEN_NEWLINE;
  // Nobody may be listening; the abort says it all.
  static_cast<void>(WriteStandardError(text, sizeof text - 1));
  std::abort();
}
