// A scripted host for the directory lock's decisions (host_lock.h,
// WriteStandardError of host.h, and the error stop's ExplainStop), linked
// in place of the real ones into a test program of its own: a test sets
// what the system answers in FakeWorld() and reads what the decisions did.
#ifndef VOKGEN_TESTS_FAKE_HOST_H_
#define VOKGEN_TESTS_FAKE_HOST_H_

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

struct FakeHost {
  // What the system answers.
  bool noLockAtOpen = false;  // a directory that may not be read
  bool heldByAnother = true;  // the try finds the lock taken
  bool noLockAtTry = false;   // the filesystem offers none
  bool noLockAtWait = false;
  bool searchOffered = true;
  LockedFile numbers{0xfe, 0, 247066};
  FileIdentity identity{0xfe00, 247066, 4096, 2, false};
  ProcView proc = ProcView::kOurs;
  bool nested = false;
  long self = 4242;
  HostHandle lockHandle = 3;
  std::vector<FakeProcess> processes;  // the run itself among them
  std::vector<std::string> lockList;   // /proc/locks
  // What the decisions did.
  std::string errors;
  bool waited = false;
  bool left = false;
  std::string refusal;  // the words given the stop
};

// The world the fake host answers from, fresh for each test.
FakeHost& FakeWorld();
void ResetFakeWorld();

#endif  // VOKGEN_TESTS_FAKE_HOST_H_
