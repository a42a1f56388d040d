// Parsers of the text the Linux kernel gives about processes and locks,
// pure functions over that text: no system call, nothing decided. Each
// reads within the line it is given (up to its '\n' or NUL), whatever
// follows it in the buffer.
//
//   ReadLockLine(line, lock)   a lock line, as /proc/locks and a
//                              descriptor's fdinfo list them, from its kind
//                              on ("FLOCK  ADVISORY  WRITE 5395
//                              fe:00:247066 0 EOF", or "-> FLOCK ..." for a
//                              wait): the kind, a wait or not, exclusive or
//                              not, the maker's pid and the numbers of the
//                              file it is on. False for a line it cannot
//                              read.
//   LockLineOf(entry)          the lock line in an entry of /proc/locks
//                              ("1: FLOCK ...", "2:  -> FLOCK ..." for a
//                              waiter) or of fdinfo ("lock:\t1: FLOCK
//                              ..."), or nullptr.
//   NextFdinfoLock(cursor, lock)
//                              the next lock line that reads as one among
//                              a descriptor's fdinfo text's "lock:" lines,
//                              from CURSOR on, which moves past it; false
//                              when there is none left.
//   PidsInNSpid(status)        how many pids the "NSpid:" line of
//                              /proc/PID/status gives: one for each pid
//                              namespace from that /proc's down to the
//                              process's own, so 1 exactly when that /proc
//                              is of the process's own namespace; 0 where
//                              the line is missing or unreadable.
//   ParentInStat(text)         the parent's pid in /proc/PID/stat, read
//                              after the name's last ')', as the name may
//                              hold anything; 0 where there is none.
//   NamespaceInode(link)       the inode number a namespace's link in
//                              /proc/PID/ns names ("pid:[4026531836]"), or
//                              0. The first pid namespace, the kernel's
//                              own, is always kFirstPidNamespace.
#ifndef VOKGEN_HOST_KERNEL_TEXT_H_
#define VOKGEN_HOST_KERNEL_TEXT_H_

#include <cstddef>

// A file as a lock line names it: MAJOR:MINOR:INODE, the numbers of its
// filesystem (hexadecimal) and its inode (decimal).
struct LockedFile {
  unsigned major;
  unsigned minor;
  unsigned long inode;
};

inline bool SameLockedFile(const LockedFile& a, const LockedFile& b) {
  return a.major == b.major && a.minor == b.minor && a.inode == b.inode;
}

enum class LockKind { kFlock, kOfd, kPosix, kOther };

struct LockLine {
  LockKind kind;
  bool waiting;  // a wait for the lock ("->"), not the lock
  bool exclusive;
  long maker;  // the pid that made it: no evidence of who holds it now
  LockedFile on;
};

bool ReadLockLine(const char* line, LockLine& lock);
const char* LockLineOf(const char* entry);
bool NextFdinfoLock(const char*& cursor, LockLine& lock);
int PidsInNSpid(const char* status);
long ParentInStat(const char* text);
constexpr unsigned long kFirstPidNamespace = 0xEFFFFFFCUL;
unsigned long NamespaceInode(const char* link);

#endif  // VOKGEN_HOST_KERNEL_TEXT_H_
