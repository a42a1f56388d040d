#include "host/host_failure.h"

#include "host/host.h"

namespace {

HostFailure Last = {0, 0, nullptr};

}  // namespace

int KeepHostFailure(unsigned long number, int code, const char* words) {
  Last = {number, code, words};
  return code;
}

int ProgramCode(int code) { return KeepHostFailure(0, code, nullptr); }

HostFailure LastHostFailure() { return Last; }
