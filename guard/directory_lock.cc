#include "guard/directory_lock.h"

#include <cstring>

#include "files/error_stop.h"
#include "host/host.h"
#include "host/host_lock.h"
#include "host/kernel_text.h"
#include "host/text_builder.h"

namespace {

const char kWaitingLine[] =
    "vokgen: waiting for another run in this directory to end" VOKGEN_NEWLINE;

// What a look at a process's descriptors found. kUntellable: a descriptor
// shows a lock with the directory's numbers, but cannot itself be looked
// at.
enum class Holding { kNo, kYes, kUnreadable, kUntellable };

// The directory the search is about: as lock lines name it, and itself.
struct Sought {
  LockedFile numbers;
  FileIdentity identity;
  bool exclusive;  // only an exclusive lock counts
};

// Whether LOCK is a flock, not a POSIX lock nor a wait for one, on the
// numbers SOUGHT names, an exclusive one if that is sought; and whether
// LINE reads as one, LOCK being what it reads as.
bool IsFlock(const LockLine& lock, const Sought& sought) {
  return lock.kind == LockKind::kFlock && !lock.waiting &&
         (lock.exclusive || !sought.exclusive) && SameLockedFile(lock.on, sought.numbers);
}

bool IsFlockOn(const char* line, const Sought& sought, LockLine& lock) {
  return ReadLockLine(line, lock) && IsFlock(lock, sought);
}

// Whether the kernel's text on descriptor NUMBER of process PID lists a
// flock on the sought numbers. The file itself is not looked at here: a
// stat of an unknown descriptor could wait on whatever filesystem it lies
// on, a stalled network mount among them.
bool DescriptorShowsLock(long pid, int number, const Sought& sought) {
  char text[4096];
  if (!ReadDescriptorInfo(pid, number, text, sizeof text)) return false;
  // One line a lock: "lock:\t1: FLOCK  ADVISORY  WRITE 5395 fe:00:247066 0 EOF".
  LockLine lock{};
  for (const char* cursor = text; NextFdinfoLock(cursor, lock);) {
    if (IsFlock(lock, sought)) return true;
  }
  return false;
}

struct Search {
  long pid;
  const Sought* sought;
  Holding held;
};

// One descriptor of the searched process: it holds the lock when its lock
// line names the directory's numbers and it is itself open on the
// directory. The numbers are not enough: btrfs names the filesystem's
// device for every subvolume, every subvolume's root is inode 256, and a
// snapshot keeps its origin's inode numbers. A descriptor whose lock line
// matched is on the run's own filesystem, so its stat cannot stall on
// another one.
bool LookAtDescriptor(int number, void* context) {
  Search& search = *static_cast<Search*>(context);
  if (!DescriptorShowsLock(search.pid, number, *search.sought)) return false;
  FileIdentity identity{};
  if (!IdentifyDescriptor(search.pid, number, identity)) {
    search.held = Holding::kUntellable;
    return false;
  }
  if (!SameFile(identity, search.sought->identity)) return false;
  search.held = Holding::kYes;
  return true;
}

// Whether any descriptor of process PID (0: this one) holds the sought
// lock; kUnreadable where its descriptors cannot be listed (another
// user's, or gone). The run's own lock descriptor holds nothing while it
// searches: its try failed, and the OFD probe is dropped by then.
Holding ProcessHoldsLock(long pid, const Sought& sought) {
  Search search{pid, &sought, Holding::kNo};
  if (!ForEachDescriptor(pid, LookAtDescriptor, &search)) return Holding::kUnreadable;
  return search.held;
}

// The parent of process PID, or 0 where it cannot be read (as for pid 1,
// whose parent is 0).
long ParentOf(long pid) {
  char text[1024];
  return ReadProcessStat(pid, text, sizeof text) ? ParentInStat(text) : 0;
}

// The makers of the directory's flocks that the kernel's lock list shows:
// only those of this run's own pid namespace, numbered as it numbers them.
// More than it has room for (as many shared holders may be) and any pid
// may be one of them: a question about one is then answered yes.
struct Makers {
  const Sought* sought;
  long pids[64];
  int count;
  bool overflow;
};

bool NoteMaker(const char* entry, void* context) {
  Makers& makers = *static_cast<Makers*>(context);
  const char* const line = LockLineOf(entry);
  LockLine lock{};
  if (line == nullptr || !IsFlockOn(line, *makers.sought, lock)) return false;
  if (makers.count == static_cast<int>(sizeof makers.pids / sizeof makers.pids[0])) {
    makers.overflow = true;
    return true;
  }
  makers.pids[makers.count++] = lock.maker;
  return false;
}

bool IsMaker(const Makers& makers, long pid) {
  if (makers.overflow) return true;
  for (int k = 0; k < makers.count; ++k) {
    if (makers.pids[k] == pid) return true;
  }
  return false;
}

// The processes that started this run, its parent first, as far up as the
// run's pid namespace shows them (pid 1's parent reads as 0).
struct Callers {
  long pids[512];
  int count;
  bool more;  // the chain went on past the room kept
};

Callers ListCallers() {
  Callers callers{{}, 0, false};
  long ancestor = HostParentPid();
  // Bounded, in case /proc says something that loops.
  for (int depth = 0; depth < 4096 && ancestor > 0; ++depth) {
    if (callers.count == static_cast<int>(sizeof callers.pids / sizeof callers.pids[0])) {
      callers.more = true;
      break;
    }
    callers.pids[callers.count++] = ancestor;
    ancestor = ParentOf(ancestor);
  }
  return callers;
}

// Whether a maker of the lock that the kernel shows is a live process that
// did not start this run: another run's, or a sibling's. The lock is then
// plainly another's, whatever a caller's descriptors would say, and an
// unreadable parent (a user namespace's, seen through its mapping) is no
// reason to speak.
bool MakerBesideTheRun(const Makers& makers, const Callers& callers) {
  if (makers.overflow || callers.more) return false;
  for (int k = 0; k < makers.count; ++k) {
    const long maker = makers.pids[k];
    bool caller = maker == HostPid();
    for (int c = 0; c < callers.count && !caller; ++c) caller = callers.pids[c] == maker;
    char text[1024];
    if (!caller && ReadProcessStat(maker, text, sizeof text)) return true;
  }
  return false;
}

// Says on standard error why the holder cannot be told, before the wait;
// PID is the process it cannot tell about, or 0.
void SayHolderUnknown(const char* why, long pid) {
  char buffer[256];
  // Room for the line end, whatever the words.
  TextBuilder text = StartText(buffer, sizeof buffer - (sizeof VOKGEN_NEWLINE - 1));
  PutText(text, "vokgen: cannot tell whether ");
  if (pid != 0) {
    PutText(text, "process ");
    PutDecimal(text, pid);
    PutText(text, ", which started this run,");
  } else {
    PutText(text, "a process that started this run");
  }
  PutText(text, " holds the lock: ");
  PutText(text, why);
  text.end = buffer + sizeof buffer;
  PutText(text, VOKGEN_NEWLINE);
  // Nobody may be listening.
  static_cast<void>(WriteStandardError(buffer, TextSize(text)));
}

// This process, if it holds the lock through a descriptor it inherited (a
// shared one, from `flock -s . vokgen`), or else the first of the
// processes that started it, from its parent up to pid 1, that holds it
// through a descriptor of its own; 0 for none, or where it cannot tell,
// which it says, once. Each is taken as the holder only on what its own
// descriptors show, so a lock whose maker has exited (`exec 9<.; flock 9;
// vokgen 9<&-` in a shell) is found with the shell, and a caller that made
// the lock and handed it on to another process, or holds a POSIX lock
// alone, is not taken for the holder. A pid is only ever one of this run's
// own pid namespace. The holder cannot be told:
//   - without /proc, or under one of another pid namespace;
//   - at a process that started the run whose descriptors cannot be read
//     (another user's: sudo, su, runuser), where it is the run's parent or
//     the kernel's lock list names it as the lock's maker; further up, a
//     plain user's run meets root's processes (a login, pid 1) on every
//     wait, and no word is said of those; nor of an unreadable parent when
//     the lock list shows a live maker that started nothing of the run (a
//     sibling run, waited for from a user namespace, whose parent is the
//     same user seen through the namespace's mapping);
//   - at a descriptor that shows the lock but cannot be looked at;
//   - where the kernel would not confirm the numbers its lock lines give
//     the directory, and no holder was found with stat's;
//   - where the chain ends at the first process of a nested pid
//     namespace, above which the processes that started the run are
//     hidden, and the kernel's lock list shows no maker of the lock in
//     the run's namespace (it shows only those).
long CallerHoldingLock(const Sought& sought, bool confirmed) {
  if (ProcessHoldsLock(0, sought) == Holding::kYes) return HostPid();
  const ProcView proc = LookAtProc();
  if (proc == ProcView::kMissing) {
    SayHolderUnknown("there is no /proc to look in", 0);
    return 0;
  }
  if (proc == ProcView::kOthers) {
    SayHolderUnknown("/proc is not of this run's pid namespace", 0);
    return 0;
  }
  Makers makers{&sought, {}, 0, false};
  ForEachLockLine(NoteMaker, &makers);
  const Callers callers = ListCallers();
  const bool besideTheRun = MakerBesideTheRun(makers, callers);
  bool said = false;
  for (int depth = 0; depth < callers.count; ++depth) {
    const long ancestor = callers.pids[depth];
    const Holding holding = ProcessHoldsLock(ancestor, sought);
    if (holding == Holding::kYes) return ancestor;
    const bool maker = IsMaker(makers, ancestor);
    if (!said && holding == Holding::kUntellable) {
      SayHolderUnknown("a descriptor of it that shows the lock cannot be looked at",
                       ancestor);
      said = true;
    }
    if (!said && holding == Holding::kUnreadable &&
        ((depth == 0 && !besideTheRun) || maker)) {
      SayHolderUnknown("its descriptors cannot be read (another user's?)", ancestor);
      said = true;
    }
  }
  // The chain has ended at pid 1 of the run's namespace, or where its
  // parent is not in it. A lock whose maker the run's namespace shows, and
  // that no caller holds, is another process's there: a plain wait. One
  // it shows no maker of was made above the namespace's first process,
  // where a caller of the run may keep it.
  const bool makerInSight = makers.count > 0 || makers.overflow;
  if (!said && !makerInSight && InNestedPidNamespace()) {
    SayHolderUnknown("this run's pid namespace hides the processes above its first", 0);
    said = true;
  }
  // Numbers the kernel did not confirm may not be the ones its lock lines
  // give the directory (btrfs): a holder may have gone unseen.
  if (!said && !confirmed) {
    SayHolderUnknown("the kernel would not show how its lock list names this directory",
                     0);
  }
  return 0;
}

// Whether a descriptor this process inherited, not the lock's own, holds
// the exclusive lock on the directory. One that merely is open on the
// directory does not count: taking the lock through it would leave the
// lock behind with the parent.
bool InheritedLockHolds(Sought sought) {
  sought.exclusive = true;
  return ProcessHoldsLock(0, sought) == Holding::kYes;
}

// Stops a wait that would never end: this run's caller holds the lock.
int RefuseToWaitFor(long holder) {
  char number[24];
  TextBuilder text = StartText(number, sizeof number - 1);
  PutDecimal(text, holder);
  number[TextSize(text)] = '\0';
  const char* const why =
      ", this run or one that started it, holds its lock: the run would wait for itself "
      "forever";
  ExplainStop({"locking the current directory: process ", number, why});
  return RefuseLockWait();
}

}  // namespace

int LockWorkingDirectory() {
  DirectoryLock lock{};
  if (const int code = OpenDirectoryLock(lock); code != 0) return code;
  if (lock.none) return 0;
  // On success the lock stays taken until the process ends.
  bool taken = false;
  if (const int code = TryDirectoryLock(lock, taken); code != 0) return code;
  if (taken) return 0;
  if (lock.none) return LeaveDirectoryLock(lock);
  // The directory as the search knows it, found once for both searches.
  Sought sought{};
  bool confirmed = false;
  const bool searched =
      IdentifyDirectoryLock(lock, sought.numbers, sought.identity, confirmed);
  // Started under `flock . vokgen`: the lock is already this run's.
  if (searched && InheritedLockHolds(sought)) return LeaveDirectoryLock(lock);
  // Said before the search for the holder, or a search that is slow looks
  // like a hang. Nobody may be listening.
  static_cast<void>(WriteStandardError(kWaitingLine, sizeof kWaitingLine - 1));
  if (searched) {
    // Held by whoever started this run, a wait would last forever.
    const long holder = CallerHoldingLock(sought, confirmed);
    if (holder != 0) return RefuseToWaitFor(holder);
  }
  if (const int code = WaitDirectoryLock(lock); code != 0) return code;
  return lock.none ? LeaveDirectoryLock(lock) : 0;
}
