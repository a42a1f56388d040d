// A scripted host: a third implementation of host.h and host_lock.h, beside
// host_posix.cc and host_windows.cc, linked in place of the system's into
// a test program of its own (vokgen_guard_tests), with the rest of the
// program as it is. A test sets what the system answers in FakeWorld() and
// reads what the program did: the guard's decisions run in-process, as a
// plain user, over worlds no real machine gives on demand.
//
// Files live in memory, by name in one directory. A name leads to a file;
// two names may lead to one file under one identity (a link), or under
// identities of their own (a view, as FUSE or an overlay shows one), and a
// view may be stale: the size the kernel gives for it through a descriptor
// is the one that descriptor last saw (a writeback cache), while an
// uncached read gives the file as it is.
#ifndef VOKGEN_TESTS_FAKE_HOST_H_
#define VOKGEN_TESTS_FAKE_HOST_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_lock.h"

struct FakeDescriptor {
  int number;
  std::string info;       // the kernel's fdinfo text, lock lines and all
  FileIdentity identity;  // the file it is open on
  bool identifiable;      // false: a stat of it fails
};

struct FakeProcess {
  long pid;
  long parent;
  bool readable;  // false: another user's, whose descriptors are closed to the run
  std::vector<FakeDescriptor> descriptors;
};

struct FakeFile {
  std::string bytes;
  bool regular = true;
};

// What a name in the directory leads to.
struct FakeName {
  std::shared_ptr<FakeFile> file;
  std::uint64_t volume;
  std::uint64_t index;
  bool stale;  // a view whose kernel keeps sizes of its own
};

struct FakeHost {
  // The directory's lock.
  bool noLockAtOpen = false;  // a directory that may not be read
  bool heldByAnother = true;  // the try finds the lock taken
  bool noLockAtTry = false;   // the filesystem offers none
  bool noLockAtWait = false;
  bool searchOffered = true;
  bool numbersConfirmed = true;  // the lock list named the directory
  LockedFile numbers{0xfe, 0, 247066};
  FileIdentity identity{0xfe00, 247066, 4096, 2, false};
  ProcView proc = ProcView::kOurs;
  bool nested = false;
  long self = 4242;
  HostHandle lockHandle = 3;
  std::vector<FakeProcess> processes;  // the run itself among them
  std::vector<std::string> lockList;   // /proc/locks
  // The directory's files.
  std::map<std::string, FakeName> names;
  int truncations = 0;
  // What reading a file back past every cache meets: the reopen with
  // O_DIRECT refused (0: allowed), any reopen refused, the open by name
  // for reading refused, each with that error number.
  int directRefused = 0;
  int reopenRefused = 0;
  int readByNameRefused = 0;
  // A kernel that ends even a read past its caches at the size it keeps
  // for a stale view (a writeback cache does).
  bool readsEndAtKeptSize = false;
  // A FUSE daemon that keeps a removed file open: a handle on a file
  // whose last name is gone still shows it one.
  bool keepsRemovedOpen = false;
  // A look at a finished file through its hold fails with this error
  // number (0: it does not).
  int pinLookRefused = 0;
  // A neighbour that cuts the file under CUT.name to CUT.to bytes (or
  // lengthens it with x's), once, just before a write through a handle
  // that has written CUT.at bytes.
  struct {
    std::string name;
    std::uint64_t at = 0;
    std::uint64_t to = 0;
  } cut;
  // The whole run's host calls, counted from 1 as they are made (Enter),
  // and what the test has happen at one of them: that call fails with
  // failNumber (kStoresNothing: a write stores nothing; kShortRead: a read
  // gives half of what it could), and before the call neighbourAt another
  // program does what neighbour does.
  long calls = 0;
  std::vector<std::string>* trace = nullptr;  // each call's name, when kept
  long failAt = 0;
  int failNumber = 0;
  long neighbourAt = 0;
  void (*neighbour)() = nullptr;
  // Every file made from now on a FUSE view's whose kernel keeps its size.
  bool allStale = false;
  // Called as the error stop writes its words, the disk as the run leaves
  // it.
  void (*onStop)() = nullptr;
  // What the program did.
  std::string output;
  std::string errors;
  bool echo = false;  // standard error to the real one too (for a death test)
  bool waited = false;
  bool left = false;
};

// The ways a call may fail besides an error number.
constexpr int kStoresNothing = -1;
constexpr int kShortRead = -2;

// The world the fake host answers from.
FakeHost& FakeWorld();
void ResetFakeWorld();
// A new file under NAME, with an identity of its own.
FakeName& MakeFakeFile(const std::string& name, const std::string& bytes = "");
// NAME, another name of the file OF: a link (same identity) or a view.
void NameFakeFile(const std::string& name, const std::string& of, bool view, bool stale);

#endif  // VOKGEN_TESTS_FAKE_HOST_H_
