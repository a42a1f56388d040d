// The host side of host.h for Windows.
#include <windows.h>

#include <cstdint>

#include "files/host.h"
#include "files/text_file.h"

namespace {

int CodeFromLastError() { return CodeFromHostError(GetLastError()); }

// The low DIGITS hexadecimal digits of VALUE, most significant first.
void PutHex(std::uint64_t value, int digits, char* out) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = "0123456789abcdef"[value & 0xFU];
    value >>= 4;
  }
}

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

  char name[] = "Local\\vokgen-vvvvvvvv-iiiiiiiiiiiiiiii";
  char* const volume = name + sizeof "Local\\vokgen-" - 1;
  PutHex(info.dwVolumeSerialNumber, 8, volume);
  PutHex((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 16, volume + 9);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) return CodeFromLastError();
  // Abandoned means the last holder died: the lock is ours all the same.
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return 0;
  return CodeFromLastError();
}
