// What the program asks of its host before its first file step. Each
// returns 0, or the code of the step that failed.
//
//   PrepareProcess()        no signal may end a write or the error stop (a
//                           failed write reports its error instead), and
//                           the standard descriptors are open, so that no
//                           file of the run can take the place of one.
//   LockWorkingDirectory()  waits until no other run holds the current
//                           directory, then holds it until the process
//                           ends, however it ends. Where the host offers no
//                           lock, the run goes on without one.
//
// The lock is held by the system, not by a file: none appears in the
// directory, and a killed run leaves nothing that blocks the next.
#ifndef VOKGEN_FILES_HOST_H_
#define VOKGEN_FILES_HOST_H_

int PrepareProcess();
int LockWorkingDirectory();

#endif  // VOKGEN_FILES_HOST_H_
