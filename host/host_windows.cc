// The host for Windows (host.h), on the Win32 API, so that the codes are
// the system's own error numbers. Each call is checked on the next line;
// nothing is retried, except that a write that stored part of its bytes
// goes on with the rest.
#include <windows.h>

// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdint>
#include <cstring>

#include "host/host.h"
#include "host/host_failure.h"
#include "host/host_lock.h"
#include "host/text_builder.h"

int CodeFromHostError(unsigned long number) {
  int code = ExitCodeFrom(number);
  if (number == ERROR_DISK_FULL || number == ERROR_HANDLE_DISK_FULL) code = kDiskFullCode;
  return KeepHostFailure(number, code);
}

namespace {

int CodeFromLastError() { return CodeFromHostError(GetLastError()); }

// A HostHandle keeps the HANDLE in a portable integer.
HANDLE Handle(HostHandle handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

HostHandle Portable(HANDLE handle) { return reinterpret_cast<HostHandle>(handle); }

// The current directory, for its final path or its identity; never for
// its contents.
HANDLE OpenCurrentDirectory() {
  return CreateFileA(".", FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Room for the longest path the system gives, in UTF-16 units.
constexpr DWORD kPathCapacity = 32768;

// Whether HANDLE, opened by NAME in the current directory, is that entry
// itself. Where the system follows a link though asked not to (Wine shows
// a Unix symbolic link as the file it points to), the handle's path is the
// target's, and deleting through it would delete the target.
int CheckHandleIsEntry(HANDLE handle, const char* name) {
  static wchar_t entryPath[kPathCapacity];
  static wchar_t directoryPath[kPathCapacity];
  const DWORD entryLength =
      GetFinalPathNameByHandleW(handle, entryPath, kPathCapacity, FILE_NAME_NORMALIZED);
  if (entryLength == 0 || entryLength >= kPathCapacity) return CodeFromLastError();
  HANDLE directory = OpenCurrentDirectory();
  if (directory == INVALID_HANDLE_VALUE) return CodeFromLastError();
  DWORD length = GetFinalPathNameByHandleW(directory, directoryPath, kPathCapacity,
                                           FILE_NAME_NORMALIZED);
  const DWORD lengthError = GetLastError();
  if (CloseHandle(directory) == FALSE) return CodeFromLastError();
  if (length == 0) return CodeFromHostError(lengthError);
  // The directory's path, a backslash unless it ends in one (a drive's
  // root, "\\?\\Y:\\"), then NAME (plain ASCII).
  if (length > 0 && directoryPath[length - 1] != L'\\' && length + 1 < kPathCapacity) {
    directoryPath[length++] = L'\\';
  }
  for (const char* p = name; *p != '\0' && length + 1 < kPathCapacity; ++p) {
    directoryPath[length++] = static_cast<wchar_t>(static_cast<unsigned char>(*p));
  }
  // Letter case counts: under Wine a link to ../D/tmp.tmp from a directory
  // d, or to TMP.TMP beside it, differs from the entry in case alone.
  if (CompareStringOrdinal(entryPath, static_cast<int>(entryLength), directoryPath,
                           static_cast<int>(length), FALSE) != CSTR_EQUAL) {
    return CodeFromHostError(ERROR_NOT_SUPPORTED);
  }
  return 0;
}

// Deletes NAME through a handle to NAME itself: a symbolic link or other
// reparse point is removed, and whatever it points to is left alone.
int DeleteEntry(const char* name, bool absentIsFine) {
  HANDLE handle =
      CreateFileA(name, DELETE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (absentIsFine && GetLastError() == ERROR_FILE_NOT_FOUND) return 0;
    return CodeFromLastError();
  }
  int code = CheckHandleIsEntry(handle, name);
  if (code == 0) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                   sizeof disposition) == FALSE) {
      code = CodeFromLastError();
    }
  }
  if (CloseHandle(handle) == FALSE && code == 0) return CodeFromLastError();
  return code;
}

}  // namespace

// Files.

namespace {

// Opens NAME with ACCESS, DISPOSITION and FLAGS, sharing reads, into HANDLE.
int OpenNamed(const char* name, DWORD access, DWORD disposition, DWORD flags,
              HostHandle& handle) {
  HANDLE file =
      CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return CodeFromLastError();
  handle = Portable(file);
  return 0;
}

}  // namespace

int CreateHostFile(const char* name, HostHandle& handle) {
  return OpenNamed(name, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, handle);
}

int EmptyHostFile(HostHandle handle) {
  // FILE_TYPE_UNKNOWN is also what a failure gives, told apart by the
  // error it leaves.
  SetLastError(NO_ERROR);
  if (GetFileType(Handle(handle)) != FILE_TYPE_DISK) {
    return GetLastError() == NO_ERROR ? 0 : CodeFromLastError();
  }
  LARGE_INTEGER start{};
  if (SetFilePointerEx(Handle(handle), start, nullptr, FILE_BEGIN) == FALSE) {
    return CodeFromLastError();
  }
  if (SetEndOfFile(Handle(handle)) == FALSE) return CodeFromLastError();
  return 0;
}

int CreateFreshHostFile(const char* name, HostHandle& handle) {
  const int code = DeleteEntry(name, true);
  if (code != 0) return code;
  // CREATE_NEW refuses any name that came back in between. The owner may
  // read and write what the owner creates.
  return OpenNamed(name, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, handle);
}

int OpenHostFile(const char* name, HostHandle& handle) {
  return OpenNamed(name, GENERIC_READ, OPEN_EXISTING,
                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, handle);
}

int HostWrite(HostHandle handle, const char* data, std::size_t length) {
  // Only a call that fails, or stores nothing, ends the write.
  while (length > 0) {
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(Handle(handle), data, static_cast<DWORD>(length), &written, nullptr);
    if (wrote == FALSE) return CodeFromLastError();
    if (written == 0) return ProgramCode(kDiskFullCode);
    data += written;
    length -= written;
  }
  return 0;
}

int HostRead(HostHandle handle, char* data, std::size_t capacity, std::size_t& got) {
  DWORD count = 0;
  const BOOL read =
      ReadFile(Handle(handle), data, static_cast<DWORD>(capacity), &count, nullptr);
  if (read == FALSE) return CodeFromLastError();
  got = count;
  return 0;
}

int CloseHostFile(HostHandle handle) {
  if (CloseHandle(Handle(handle)) == FALSE) return CodeFromLastError();
  return 0;
}

namespace {

int Identify(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == FALSE) return CodeFromLastError();
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  identity.links = info.nNumberOfLinks;
  identity.regular = GetFileType(handle) == FILE_TYPE_DISK &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return 0;
}

}  // namespace

int IdentifyHostFile(HostHandle handle, FileIdentity& identity) {
  return Identify(Handle(handle), identity);
}

// A handle of its own that reads nothing and stands in no one's way, on
// whatever NAME leads to now, a link followed as an open follows it.
int IdentifyHostName(const char* name, FileIdentity& identity) {
  HANDLE named = CreateFileA(name, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return CodeFromLastError();
  const int code = Identify(named, identity);
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(CloseHandle(named));
  return code;
}

// A handle that reads no data but shares no delete: while it is open the
// name can be neither removed nor renamed, and the file stays the one
// written. It must still be the file HANDLE has open.
int PinHostFile(HostHandle handle, const char* name, HostHandle& pin) {
  HANDLE pinned =
      CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (pinned == INVALID_HANDLE_VALUE) return CodeFromLastError();
  FileIdentity pinnedFile{};
  FileIdentity written{};
  int code = Identify(pinned, pinnedFile);
  if (code == 0) code = Identify(Handle(handle), written);
  if (code == 0 && !SameFile(pinnedFile, written)) code = ProgramCode(kFileChangedCode);
  if (code != 0) {
    CloseHandle(pinned);
    return code;
  }
  pin = Portable(pinned);
  return 0;
}

// Windows' own filesystems keep no size that another name's change does
// not reach, and none of them is one whose reservation was measured.
int IdentifyHostFileSystem(HostHandle /*handle*/, FileSystemKind& kind) {
  kind = FileSystemKind::kOther;
  return 0;
}

// Never asked for: no filesystem here is one to reserve room on.
int ReserveHostFile(HostHandle /*handle*/, std::uint64_t /*length*/) { return 0; }

// Never asked for: no file here may be stale, so none is read back past a
// cache.
int ReopenHostFile(HostHandle /*handle*/, bool /*direct*/, HostHandle& /*reader*/) {
  return CodeFromHostError(ERROR_NOT_SUPPORTED);
}

int DropHostFileCache(HostHandle /*handle*/) {
  return CodeFromHostError(ERROR_NOT_SUPPORTED);
}

int ReadHostFileAt(HostHandle /*handle*/, std::uint64_t /*offset*/, char* /*data*/,
                   std::size_t /*capacity*/, std::size_t& got) {
  got = 0;
  return CodeFromHostError(ERROR_NOT_SUPPORTED);
}

int RemoveFile(const char* name) { return DeleteEntry(name, false); }

bool IsFileGone(int code) {
  const HostFailure last = LastHostFailure();
  return code != 0 && last.code == code &&
         (last.number == ERROR_FILE_NOT_FOUND || last.number == ERROR_PATH_NOT_FOUND);
}

int FileExistsCode() { return CodeFromHostError(ERROR_ALREADY_EXISTS); }

namespace {

int WriteStandardHandle(DWORD which, const char* text, std::size_t length) {
  HANDLE output = GetStdHandle(which);
  if (output == INVALID_HANDLE_VALUE) return CodeFromLastError();
  // No such handle at all: nobody to tell.
  if (output == nullptr) return CodeFromHostError(ERROR_INVALID_HANDLE);
  return HostWrite(Portable(output), text, length);
}

}  // namespace

int WriteStandardOutput(const char* text, std::size_t length) {
  return WriteStandardHandle(STD_OUTPUT_HANDLE, text, length);
}

int WriteStandardError(const char* text, std::size_t length) {
  return WriteStandardHandle(STD_ERROR_HANDLE, text, length);
}

// The process.
bool ReadSystemRandom(void* out, std::size_t size) {
  return BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), static_cast<ULONG>(size),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

void ReadClocks(std::uint64_t& wall, std::uint64_t& steady) {
  // Neither call can fail on a supported Windows.
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  wall = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  steady = static_cast<std::uint64_t>(counter.QuadPart);
}

// The console takes what the program writes as bytes of its code page;
// the quoting keeps printable UTF-8 whole and escapes every other byte.
void UseUserCharacterSet() {}

std::size_t PrintableCharacterAt(const unsigned char* data, std::size_t length) {
  return PrintableAt(data, length);
}

std::size_t DescribeHostError(unsigned long number, char* out, std::size_t capacity) {
  // The system's own text, in English where it has it, into a buffer of
  // this call's: nothing is allocated.
  char text[512];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, number,
      MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  if (length == 0) {
    length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                            nullptr, number, 0, text, sizeof text, nullptr);
  }
  if (length == 0) {
    const char unknown[] = "unknown error";
    length = sizeof unknown - 1;
    std::memcpy(text, unknown, length);
  }
  // The message ends in a full stop and a line end of its own.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  const std::size_t taken = length < capacity ? length : capacity;
  std::memcpy(out, text, taken);
  return taken;
}

// Windows ends no process for a write to a closed pipe or a large file, and
// a file opened by the program never becomes a standard handle.
int IgnoreWriteSignals() { return 0; }
int OpenStandardDescriptors() { return 0; }

int OpenDirectoryLock(DirectoryLock& lock) {
  lock = DirectoryLock{};
  // The lock is a named mutex, named after the directory's volume serial
  // number and file index: the same directory under any spelling of its
  // path gives the same name. The system abandons it when the process ends.
  HANDLE directory = OpenCurrentDirectory();
  // A directory that may not be opened: no lock to be had.
  if (directory == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_ACCESS_DENIED) return CodeFromLastError();
    lock.none = true;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(directory, &info) == FALSE) {
    const int code = CodeFromLastError();
    CloseHandle(directory);
    return code;
  }
  if (CloseHandle(directory) == FALSE) return CodeFromLastError();

  // In the global namespace, so that runs from two logon sessions meet;
  // where that is refused, the session's own is the best there is.
  char name[] = "Global\\vokgen-vvvvvvvv-iiiiiiiiiiiiiiii";
  char* const volume = name + sizeof "Global\\vokgen-" - 1;
  TextBuilder serial = StartText(volume, 8);
  PutHex(serial, info.dwVolumeSerialNumber, 8, false);
  TextBuilder index = StartText(volume + 9, 16);
  PutHex(index, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 16,
         false);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
    char local[sizeof name];
    std::memcpy(local, "Local\\", sizeof "Local\\" - 1);
    // The rest of the name, with its terminating NUL.
    std::memcpy(local + sizeof "Local\\" - 1, name + sizeof "Global\\" - 1,
                sizeof name - (sizeof "Global\\" - 1));
    mutex = CreateMutexA(nullptr, FALSE, local);
  }
  if (mutex == nullptr) return CodeFromLastError();
  lock.handle = Portable(mutex);
  return 0;
}

int TryDirectoryLock(DirectoryLock& lock, bool& taken) {
  // Abandoned means the last holder died: the lock is ours all the same.
  const DWORD waited = WaitForSingleObject(Handle(lock.handle), 0);
  taken = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  if (taken || waited == WAIT_TIMEOUT) return 0;
  return CodeFromLastError();
}

int WaitDirectoryLock(DirectoryLock& lock) {
  const DWORD waited = WaitForSingleObject(Handle(lock.handle), INFINITE);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return 0;
  return CodeFromLastError();
}

int LeaveDirectoryLock(DirectoryLock& lock) {
  if (CloseHandle(Handle(lock.handle)) == FALSE) return CodeFromLastError();
  return 0;
}

// Never asked for: the search is not offered here.
int RefuseLockWait() {
  return KeepHostFailure(ERROR_POSSIBLE_DEADLOCK, ExitCodeFrom(ERROR_POSSIBLE_DEADLOCK));
}

// Windows does not say who holds a mutex, nor which of a process's handles
// are on a directory: the search is not offered (host/lock_search_none.cc).
long HostPid() { return static_cast<long>(GetCurrentProcessId()); }
long HostParentPid() { return 0; }
