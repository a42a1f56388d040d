// vokgen: writes the case files vok9.in, vok10.in and vok11.in (with
// VOKGEN_ALL_CASES, vok4.in to vok11.in) into the current directory.
// Takes no settings and reads no input; prints nothing unless it waits for
// another run in the same directory (standard error) or a file step fails,
// and then prints its two lines and exits with that step's error code. "--help" or
// "--version" alone answers instead and touches no file; any other command
// line is ignored.
#include <cstring>

#include "cases/case_set.h"
#include "files/error_stop.h"
#include "files/host.h"

#ifndef VOKGEN_VERSION
#error "the build defines VOKGEN_VERSION"
#endif

namespace {

#ifdef _WIN32
#define VOKGEN_NEWLINE "\r\n"
#else
#define VOKGEN_NEWLINE "\n"
#endif

#if VOKGEN_ALL_CASES
#define VOKGEN_WHAT                                                                   \
  "Writes vok4.in to vok11.in, judge input files that hold directed" VOKGEN_NEWLINE   \
  "graphs as arc lists (random ones from vok7.in on), into the" VOKGEN_NEWLINE        \
  "current directory, over any files of those names. Every run writes" VOKGEN_NEWLINE \
  "the same bytes." VOKGEN_NEWLINE
#else
#define VOKGEN_WHAT                                                                   \
  "Writes vok9.in, vok10.in and vok11.in, judge input files that hold" VOKGEN_NEWLINE \
  "random directed graphs as arc lists, into the current directory," VOKGEN_NEWLINE   \
  "over any files of those names. Every run writes the same bytes." VOKGEN_NEWLINE
#endif

const char kUsage[] =
    "usage: vokgen [--help | --version]" VOKGEN_NEWLINE VOKGEN_WHAT
    "Takes no settings. Prints nothing unless it has to wait for another" VOKGEN_NEWLINE
    "run in this directory (a line on standard error) or a file step" VOKGEN_NEWLINE
    "fails: then it prints \"Runtime error CCC at SSSS:OOOO.\" on standard" VOKGEN_NEWLINE
    "output and a line in words on standard error, and exits with the" VOKGEN_NEWLINE
    "code CCC. See vokgen(1) for the codes and locations." VOKGEN_NEWLINE;

const char kVersion[] =
    "vokgen " VOKGEN_VERSION VOKGEN_NEWLINE
    "Copyright (c) 2026 the vokgen authors" VOKGEN_NEWLINE
    "License MIT: see LICENSE, installed with the program." VOKGEN_NEWLINE;

// A person asking what the program is must not lose the files in the
// directory they asked from.
bool AnswerQuestion(int argc, char** argv, int& status) {
  if (argc != 2) return false;
  const char* text = nullptr;
  if (std::strcmp(argv[1], "--help") == 0) text = kUsage;
  if (std::strcmp(argv[1], "--version") == 0) text = kVersion;
  if (text == nullptr) return false;
  status = WriteStandardOutput(text, std::strlen(text));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is written, answers included: a reader that has gone
  // must give an error number, not end the process.
  CheckStep(IgnoreWriteSignals(), kSetUpProcess);
  int status = 0;
  if (AnswerQuestion(argc, argv, status)) return status;
  CheckStep(OpenStandardDescriptors(), kSetUpProcess);
  CheckStep(LockWorkingDirectory(), kLockDirectory);
#if VOKGEN_ALL_CASES
  RunCases(4);
#else
  RunCases(9);
#endif
  return 0;
}
