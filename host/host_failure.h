// The last failure a host routine gave a code for, kept for the error
// stop's words (host.h: LastHostFailure), shared by the files of each
// system; nothing outside host/ includes it.
//
//   KeepHostFailure(number, code)
//       keeps the failure, host number NUMBER (0 for a code of the
//       program's own) with code CODE, and returns CODE.
#ifndef VOKGEN_HOST_HOST_FAILURE_H_
#define VOKGEN_HOST_HOST_FAILURE_H_

int KeepHostFailure(unsigned long number, int code);

#endif  // VOKGEN_HOST_HOST_FAILURE_H_
