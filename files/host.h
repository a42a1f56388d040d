// What the program asks of its host before its first file step. Each
// returns 0, or the code of the step that failed.
//
//   IgnoreWriteSignals()       no signal may end a write or the error stop
//                              (a failed write reports its error instead).
//                              Set before anything at all is written.
//   OpenStandardDescriptors()  the standard descriptors are open, so that
//                              no file of the run can take the place of one.
//   LockWorkingDirectory()     waits until no other run holds the current
//                              directory, then holds it until the process
//                              ends, however it ends. A wait is announced
//                              on standard error first. A lock on this
//                              directory that the process inherited (from
//                              `flock . vokgen`) is taken as its own. Where
//                              the host offers no lock, the run goes on
//                              without one.
//                              When the lock is held by this run's own
//                              caller (a process that started it, or this
//                              process), in a form the run cannot take as
//                              its own, waiting would never end: the run
//                              stops instead, with the holder named.
//   DescribeHostError(number, out, capacity)
//                              the system's own words for a host error
//                              number, at most CAPACITY bytes at OUT, no
//                              line end; returns how many it wrote.
//
// The lock is held by the system, not by a file: none appears in the
// directory, and a killed run leaves nothing that blocks the next.
#ifndef VOKGEN_FILES_HOST_H_
#define VOKGEN_FILES_HOST_H_

#include <cstddef>

int IgnoreWriteSignals();
int OpenStandardDescriptors();
int LockWorkingDirectory();
std::size_t DescribeHostError(unsigned long number, char* out, std::size_t capacity);

// The line a run that has to wait prints on standard error.
extern const char kWaitingLine[];

#endif  // VOKGEN_FILES_HOST_H_
