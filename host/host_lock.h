// The current directory's lock, and what the system tells of the processes
// that started the run and the locks they hold: system calls and the text
// the kernel gives, nothing decided (guard/directory_lock.h decides). One
// implementation a system (host_posix.cc, host_windows.cc); the tests have
// a scripted one of their own.
//
// The lock, which the system holds, not a file: none appears in the
// directory, and a killed run leaves nothing that blocks the next.
//   OpenDirectoryLock(lock)     the current directory's lock, not taken
//                               yet; lock.none where no lock can be had (a
//                               directory that may be written but not
//                               read).
//   TryDirectoryLock(lock, taken)
//                               takes it unless another open file holds
//                               it; lock.none where the filesystem offers
//                               no lock.
//   WaitDirectoryLock(lock)     takes it, waiting as long as that takes;
//                               lock.none as for TryDirectoryLock.
//   LeaveDirectoryLock(lock)    lets go of what OpenDirectoryLock opened,
//                               where the run goes on with no lock of its
//                               own; a lock taken stays until the process
//                               ends.
//   RefuseLockWait()            the code of a wait that would never end,
//                               kept as the last failure.
//
// The search for who holds it, where the system can tell (Linux):
//   IdentifyDirectoryLock(lock, numbers, identity, confirmed)
//                               the directory as the kernel's lock lines
//                               name it, and its identity; false where
//                               the system offers no search (none of the
//                               below answers then). CONFIRMED: the
//                               numbers are the lock lines' own (an OFD
//                               lock of the run's own, read back and
//                               dropped), not stat's, which on btrfs are
//                               not the lock lines'.
//   HostPid(), HostParentPid()  this process, its parent.
//   LookAtProc()                whether /proc is there, and numbers
//                               processes as this run's namespace does.
//   InNestedPidNamespace()      whether this run's pid namespace has
//                               others above it.
//   ForEachDescriptor(pid, each, context)
//                               calls EACH with every descriptor of process
//                               PID (0: this one) until it returns true;
//                               false where they cannot be listed.
//   ReadDescriptorInfo(pid, number, text, capacity)
//                               the kernel's text on a descriptor
//                               (fdinfo: its lock lines), NUL-ended.
//   IdentifyDescriptor(pid, number, identity)
//                               the file a descriptor is open on.
//   ReadProcessStat(pid, text, capacity)
//                               /proc/PID/stat, NUL-ended.
//   ForEachLockLine(each, context)
//                               calls EACH with every line of the kernel's
//                               lock list (/proc/locks) until it returns
//                               true.
#ifndef VOKGEN_HOST_HOST_LOCK_H_
#define VOKGEN_HOST_HOST_LOCK_H_

#include <cstddef>

#include "host/host.h"
#include "host/kernel_text.h"

struct DirectoryLock {
  HostHandle handle;
  bool none;
};

int OpenDirectoryLock(DirectoryLock& lock);
int TryDirectoryLock(DirectoryLock& lock, bool& taken);
int WaitDirectoryLock(DirectoryLock& lock);
int LeaveDirectoryLock(DirectoryLock& lock);
int RefuseLockWait();

enum class ProcView { kMissing, kOthers, kOurs };

bool IdentifyDirectoryLock(const DirectoryLock& lock, LockedFile& numbers,
                           FileIdentity& identity, bool& confirmed);
long HostPid();
long HostParentPid();
ProcView LookAtProc();
bool InNestedPidNamespace();
bool ForEachDescriptor(long pid, bool (*each)(int number, void* context), void* context);
bool ReadDescriptorInfo(long pid, int number, char* text, std::size_t capacity);
bool IdentifyDescriptor(long pid, int number, FileIdentity& identity);
bool ReadProcessStat(long pid, char* text, std::size_t capacity);
void ForEachLockLine(bool (*each)(const char* line, void* context), void* context);

#endif  // VOKGEN_HOST_HOST_LOCK_H_
