// The run's lock on the current directory, and the decisions around it.
//
//   LockWorkingDirectory()  waits until no other run holds the current
//       directory, then holds it until the process ends, however it ends.
//       A wait is announced on standard error first. A lock on this very
//       directory that the process inherited (from `flock . vokgen`) is
//       taken as its own. When the lock is held by this run's own caller
//       (a process that started it, or this process) in a form the run
//       cannot take as its own, waiting would never end: the run stops
//       instead (35 on Linux), with the holder named. Where the holder
//       cannot be told, the run says so once, and waits. Where the system
//       offers no lock, the run goes on without one. Returns 0 or the code
//       of the failure, for the caller to check.
//
// Who holds the lock is told by the host's search (host_lock.h): a
// descriptor holds it only when its lock line names the directory's
// numbers and the descriptor itself is open on the directory (btrfs gives
// other subvolumes and snapshots the same numbers).
#ifndef VOKGEN_GUARD_DIRECTORY_LOCK_H_
#define VOKGEN_GUARD_DIRECTORY_LOCK_H_

int LockWorkingDirectory();

#endif  // VOKGEN_GUARD_DIRECTORY_LOCK_H_
