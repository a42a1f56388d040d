// The host side of host.h for Windows.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "files/error_stop.h"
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

const char kWaitingLine[] =
    "vokgen: waiting for another run in this directory to end\r\n";

std::size_t DescribeHostError(unsigned long number, char* out, std::size_t capacity) {
  // The system's own text, in English where it has it, into a static
  // buffer: nothing is allocated.
  static char text[512];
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

int LockWorkingDirectory() {
  // The lock is a named mutex, named after the directory's volume serial
  // number and file index: the same directory under any spelling of its
  // path gives the same name. The system abandons it when the process ends.
  HANDLE directory = CreateFileA(
      ".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // A directory that may not be opened: no lock to be had.
  if (directory == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_ACCESS_DENIED ? 0 : CodeFromLastError();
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
  PutHex(info.dwVolumeSerialNumber, 8, volume);
  PutHex((std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, 16, volume + 9);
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
  // Abandoned means the last holder died: the lock is ours all the same.
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_TIMEOUT) {
    static_cast<void>(WriteStandardError(kWaitingLine, sizeof kWaitingLine - 1));
    waited = WaitForSingleObject(mutex, INFINITE);
  }
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return 0;
  return CodeFromLastError();
}
