#include "tests/fake_host.h"

#include <cstring>
#include <initializer_list>

#include "files/error_stop.h"

namespace {

FakeHost World;

const FakeProcess* Process(long pid) {
  const long wanted = pid == 0 ? World.self : pid;
  for (const FakeProcess& process : World.processes) {
    if (process.pid == wanted) return &process;
  }
  return nullptr;
}

const FakeDescriptor* Descriptor(long pid, int number) {
  const FakeProcess* const process = Process(pid);
  if (process == nullptr || !process->readable) return nullptr;
  for (const FakeDescriptor& descriptor : process->descriptors) {
    if (descriptor.number == number) return &descriptor;
  }
  return nullptr;
}

bool Copy(const std::string& text, char* out, std::size_t capacity) {
  if (text.empty() || capacity == 0) return false;
  const std::size_t size = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), size);
  out[size] = '\0';
  return true;
}

}  // namespace

FakeHost& FakeWorld() { return World; }

void ResetFakeWorld() { World = FakeHost{}; }

int WriteStandardError(const char* text, std::size_t length) {
  World.errors.append(text, length);
  return 0;
}

int OpenDirectoryLock(DirectoryLock& lock) {
  lock.handle = World.lockHandle;
  lock.none = World.noLockAtOpen;
  return 0;
}

int TryDirectoryLock(DirectoryLock& lock, bool& taken) {
  lock.none = World.noLockAtTry;
  taken = !World.noLockAtTry && !World.heldByAnother;
  return 0;
}

int WaitDirectoryLock(DirectoryLock& lock) {
  World.waited = true;
  lock.none = World.noLockAtWait;
  return 0;
}

int LeaveDirectoryLock(DirectoryLock& /*lock*/) {
  World.left = true;
  return 0;
}

int RefuseLockWait() { return 35; }

// The error stop's store for the words of the next stop.
void ExplainStop(std::initializer_list<const char*> parts) {
  World.refusal.clear();
  for (const char* part : parts) World.refusal += part;
}

bool LockSearchOffered() { return World.searchOffered; }

bool IdentifyDirectoryLock(const DirectoryLock& /*lock*/, LockedFile& numbers,
                           FileIdentity& identity) {
  numbers = World.numbers;
  identity = World.identity;
  return true;
}

long HostPid() { return World.self; }

long HostParentPid() {
  const FakeProcess* const self = Process(0);
  return self != nullptr ? self->parent : 0;
}

ProcView LookAtProc() { return World.proc; }

bool InNestedPidNamespace() { return World.nested; }

bool ForEachDescriptor(long pid, HostHandle skip, bool (*each)(int number, void* context),
                       void* context) {
  const FakeProcess* const process = Process(pid);
  if (process == nullptr || !process->readable) return false;
  for (const FakeDescriptor& descriptor : process->descriptors) {
    if (pid == 0 && descriptor.number == skip) continue;
    if (each(descriptor.number, context)) break;
  }
  return true;
}

bool ReadDescriptorInfo(long pid, int number, char* text, std::size_t capacity) {
  const FakeDescriptor* const descriptor = Descriptor(pid, number);
  return descriptor != nullptr && Copy(descriptor->info, text, capacity);
}

bool IdentifyDescriptor(long pid, int number, FileIdentity& identity) {
  const FakeDescriptor* const descriptor = Descriptor(pid, number);
  if (descriptor == nullptr || !descriptor->identifiable) return false;
  identity = descriptor->identity;
  return true;
}

bool ReadProcessStat(long pid, char* text, std::size_t capacity) {
  const FakeProcess* const process = Process(pid);
  if (process == nullptr) return false;
  // A name that holds ") (", as a process may call itself.
  const std::string stat = std::to_string(process->pid) + " (sh) (x) S " +
                           std::to_string(process->parent) + " 1 1 0 -1 4194560";
  return Copy(stat, text, capacity);
}

void ForEachLockLine(bool (*each)(const char* line, void* context), void* context) {
  for (const std::string& line : World.lockList) {
    if (each(line.c_str(), context)) return;
  }
}
