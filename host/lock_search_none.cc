// The search for who holds the directory's lock, where the system offers
// none of what it needs (Windows, the BSDs, macOS): nothing is found, and
// the run waits as for any other run (host_lock.h).
#include "host/host_lock.h"

bool IdentifyDirectoryLock(const DirectoryLock& /*lock*/, LockedFile& /*numbers*/,
                           FileIdentity& /*identity*/, bool& confirmed) {
  confirmed = false;
  return false;
}

ProcView LookAtProc() { return ProcView::kMissing; }

bool InNestedPidNamespace() { return false; }

bool ForEachDescriptor(long /*pid*/, bool (* /*each*/)(int, void*), void* /*context*/) {
  return false;
}

bool ReadDescriptorInfo(long /*pid*/, int /*number*/, char* /*text*/,
                        std::size_t /*capacity*/) {
  return false;
}

bool IdentifyDescriptor(long /*pid*/, int /*number*/, FileIdentity& /*identity*/) {
  return false;
}

bool ReadProcessStat(long /*pid*/, char* /*text*/, std::size_t /*capacity*/) {
  return false;
}

void ForEachLockLine(bool (* /*each*/)(const char*, void*), void* /*context*/) {}
