// The host side of text_file.h for Windows, on the Win32 file API, so that
// the codes are the system's own error numbers. Each call is checked on the
// next line; nothing is retried.
#include <windows.h>

#include "cases/error_stop.h"
#include "cases/text_file.h"

namespace {

int CodeFromLastError() {
  const DWORD number = GetLastError();
  if (number == ERROR_DISK_FULL || number == ERROR_HANDLE_DISK_FULL) {
    return kDiskFullCode;
  }
  return ErrorCodeFromHost(number);
}

// TextFile keeps the HANDLE in its portable integer field.
HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

void StartEmpty(TextFile& file, HANDLE handle) {
  file.handle = reinterpret_cast<std::intptr_t>(handle);
  file.start = 0;
  file.end = 0;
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
  // Deleting a link deletes the link; CREATE_NEW then refuses any name that
  // came back in between.
  if (DeleteFileA(name) == FALSE && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return CodeFromLastError();
  }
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

int RemoveFile(const char* name) {
  if (DeleteFileA(name) == FALSE) return CodeFromLastError();
  return 0;
}

int HostWrite(std::intptr_t handle, const char* data, std::size_t length) {
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(Handle(handle), data, static_cast<DWORD>(length), &written, nullptr);
  if (wrote == FALSE) return CodeFromLastError();
  if (written != length) return kDiskFullCode;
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

void WriteStandardOutput(const char* text, std::size_t length) {
  // The caller is about to exit with its code whatever happens here.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(length), &written,
            nullptr);
}
