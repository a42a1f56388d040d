// The host side of text_file.h for Windows, on the Win32 file API, so that
// the codes are the system's own error numbers. Each call is checked on the
// next line; nothing is retried, except that a write that stored part of
// its bytes goes on with the rest.
#include <windows.h>

#include "files/text_file.h"

int CodeFromHostError(unsigned long number) {
  int code = ExitCodeFrom(number);
  if (number == ERROR_DISK_FULL || number == ERROR_HANDLE_DISK_FULL) code = kDiskFullCode;
  RememberHostError(number, code);
  return code;
}

namespace {

int CodeFromLastError() { return CodeFromHostError(GetLastError()); }

// TextFile keeps the HANDLE in its portable integer field.
HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

void StartEmpty(TextFile& file, HANDLE handle) {
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  file.end = 0;
  file.handedOver = 0;
  file.sum = nullptr;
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
  HANDLE directory = CreateFileA(
      ".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

int CreateTextFile(TextFile& file, const char* name) {
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return CodeFromLastError();
  StartEmpty(file, handle);
  return 0;
}

int CreateFreshTextFile(TextFile& file, const char* name) {
  const int code = DeleteEntry(name, true);
  if (code != 0) return code;
  // CREATE_NEW refuses any name that came back in between.
  HANDLE handle = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return CodeFromLastError();
  StartEmpty(file, handle);
  return 0;
}

int CloseOutputFile(TextFile& file) {
  const int code = FlushTextFile(file);
  if (code != 0) return code;
  if (CloseHandle(Handle(file.handle)) == FALSE) return CodeFromLastError();
  return 0;
}

int OpenInputFile(TextFile& file, const char* name) {
  HANDLE handle =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return CodeFromLastError();
  StartEmpty(file, handle);
  return 0;
}

int CloseInputFile(TextFile& file) {
  if (CloseHandle(Handle(file.handle)) == FALSE) return CodeFromLastError();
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

int IdentifyFile(const TextFile& file, FileIdentity& identity) {
  return Identify(Handle(file.handle), identity);
}

int FileGoneCode() { return CodeFromHostError(ERROR_FILE_NOT_FOUND); }

// A handle that reads no data but shares no delete: while it is open the
// name can be neither removed nor renamed, and the file stays the one
// written. It must still be the file FILE has open.
int PinFile(const TextFile& file, const char* name, FilePin& pin) {
  HANDLE handle =
      CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return CodeFromLastError();
  FileIdentity pinned{};
  FileIdentity written{};
  int code = Identify(handle, pinned);
  if (code == 0) code = Identify(Handle(file.handle), written);
  if (code == 0 && !SameFile(pinned, written)) code = ProgramCode(kFileChangedCode);
  if (code != 0) {
    CloseHandle(handle);
    return code;
  }
  pin.handle = reinterpret_cast<std::intptr_t>(handle);
  return 0;
}

int IdentifyPin(const FilePin& pin, FileIdentity& identity) {
  return Identify(Handle(pin.handle), identity);
}

int ReleasePin(FilePin& pin) {
  if (CloseHandle(Handle(pin.handle)) == FALSE) return CodeFromLastError();
  return 0;
}

int RemoveFile(const char* name) { return DeleteEntry(name, false); }

int HostWrite(std::intptr_t handle, const char* data, std::size_t length) {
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

int HostRead(std::intptr_t handle, char* data, std::size_t capacity, std::size_t& got) {
  DWORD count = 0;
  const BOOL read =
      ReadFile(Handle(handle), data, static_cast<DWORD>(capacity), &count, nullptr);
  if (read == FALSE) return CodeFromLastError();
  got = count;
  return 0;
}

namespace {

int WriteStandardHandle(DWORD which, const char* text, std::size_t length) {
  HANDLE output = GetStdHandle(which);
  if (output == INVALID_HANDLE_VALUE) return CodeFromLastError();
  // No such handle at all: nobody to tell.
  if (output == nullptr) return CodeFromHostError(ERROR_INVALID_HANDLE);
  return HostWrite(reinterpret_cast<std::intptr_t>(output), text, length);
}

}  // namespace

int WriteStandardOutput(const char* text, std::size_t length) {
  return WriteStandardHandle(STD_OUTPUT_HANDLE, text, length);
}

int WriteStandardError(const char* text, std::size_t length) {
  return WriteStandardHandle(STD_ERROR_HANDLE, text, length);
}
