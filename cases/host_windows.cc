// The host side of host.h for Windows.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "cases/host.h"
#include "cases/text_file.h"

namespace {

int CodeFromLastError() { return CodeFromHostError(GetLastError()); }

}  // namespace

// Windows ends no process for a write to a closed pipe or a large file, and
// a file opened by the program never becomes a standard handle.
int PrepareProcess() { return 0; }

int LockWorkingDirectory() {
  // The lock is a named mutex, named after the directory's volume serial
  // number and file index: the same directory under any spelling of its
  // path gives the same name. The system abandons it when the process ends.
  HANDLE directory = CreateFileA(
      ".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A directory that cannot be opened: no lock to be had.
  if (directory == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(directory, &info) == FALSE) {
    const int code = CodeFromLastError();
    CloseHandle(directory);
    return code;
  }
  if (CloseHandle(directory) == FALSE) return CodeFromLastError();

  char name[64];
  std::snprintf(name, sizeof name, "Local\\vokgen-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) return CodeFromLastError();
  // Abandoned means the last holder died: the lock is ours all the same.
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return 0;
  return CodeFromLastError();
}
