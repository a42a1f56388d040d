/*
 * One slot holds the latest failure; each new one overwrites number and code together.
 */
#include "host/host_failure.h"

#include "host/host.h"

namespace {

HostFailure Last = {0, 0};

}  // namespace

int KeepHostFailure(unsigned long number, int code) {
  Last = {number, code};
  return code;
}

int ProgramCode(int code) { return KeepHostFailure(0, code); }

// Gives {0, 0} until a first failure is kept.
HostFailure LastHostFailure() { return Last; }
