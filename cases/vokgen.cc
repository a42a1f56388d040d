// vokgen: writes the case files vok9.in, vok10.in and vok11.in (with
// VOKGEN_ALL_CASES, vok4.in to vok11.in) into the current directory.
// Takes no settings and reads no input; prints nothing unless it waits for
// another run in the same directory (standard error) or a file step fails,
// and then prints its two lines and exits with that step's error code.
// -h or --help, -V or --version answer instead and touch no file; any
// other argument stops the run before its first file step, with status 2.
#include <cstring>

#include "cases/case_set.h"
#include "files/error_stop.h"
#include "host/host.h"

#if !defined(VOKGEN_VERSION) || !defined(VOKGEN_LICENSE_FILE)
#error "the build defines VOKGEN_VERSION and VOKGEN_LICENSE_FILE"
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
    "usage: vokgen [-h | --help | -V | --version]" VOKGEN_NEWLINE VOKGEN_WHAT
    "Takes no settings. Prints nothing unless it has to wait for another" VOKGEN_NEWLINE
    "run in this directory (a line on standard error) or a file step" VOKGEN_NEWLINE
    "fails: then it prints \"Runtime error CCC at SSSS:OOOO.\" on standard" VOKGEN_NEWLINE
    "output and a line in words on standard error, and exits with the" VOKGEN_NEWLINE
    "code CCC. See vokgen(1) for the codes and locations." VOKGEN_NEWLINE VOKGEN_NEWLINE
    "  -h, --help     print this help and exit" VOKGEN_NEWLINE
    "  -V, --version  print the version and exit" VOKGEN_NEWLINE
    "Any other argument is refused, with exit status 2, before any file" VOKGEN_NEWLINE
    "is touched." VOKGEN_NEWLINE;

const char kVersion[] = "vokgen " VOKGEN_VERSION VOKGEN_NEWLINE
                        "Copyright (c) 2026 the vokgen authors" VOKGEN_NEWLINE
                        "License MIT: see " VOKGEN_LICENSE_FILE "." VOKGEN_NEWLINE;

// The exit status of a command line that is not the program's, as GNU
// tools give it.
constexpr int kUsageStatus = 2;

// Says on standard error what is wrong with the command line, in GNU's
// words, and how to ask for help; returns the status to exit with.
int RefuseCommandLine(const char* before, const char* what, std::size_t length,
                      const char* after) {
  static char text[512];
  char* p = text;
  char* const end = text + sizeof text;
  const auto put = [&p, end](const char* part, std::size_t size) {
    const auto room = static_cast<std::size_t>(end - p);
    const std::size_t taken = size < room ? size : room;
    std::memcpy(p, part, taken);
    p += taken;
  };
  put("vokgen: ", 8);
  put(before, std::strlen(before));
  put(what, length);
  put(after, std::strlen(after));
  const char tryHelp[] =
      VOKGEN_NEWLINE "Try 'vokgen --help' for more information." VOKGEN_NEWLINE;
  put(tryHelp, sizeof tryHelp - 1);
  // The status says it all if nobody reads the words.
  static_cast<void>(WriteStandardError(text, static_cast<std::size_t>(p - text)));
  return kUsageStatus;
}

// What the command line asks for, read as GNU getopt reads it: options in
// order, the first question answered at once, an option the program does
// not have refused where it stands, and any other argument (options and
// arguments may mix; "--" ends the options) refused once the options are
// read. Returns false for a bare run, else sets STATUS to exit with: a
// person asking what the program is, or mistyping, must not lose the files
// in the directory they asked from.
bool AnswerCommandLine(int argc, char** argv, int& status) {
  const char* operand = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* const arg = argv[i];
    const char* text = nullptr;
    if (!options || arg[0] != '-' || arg[1] == '\0') {
      if (operand == nullptr) operand = arg;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) {
      options = false;
      continue;
    }
    if (arg[1] == '-') {
      // A long option, or any unambiguous start of one: --he, --vers.
      const char* const equals = std::strchr(arg, '=');
      const std::size_t length =
          equals != nullptr ? static_cast<std::size_t>(equals - arg) : std::strlen(arg);
      const char* name = nullptr;
      if (length > 2 && std::strncmp(arg, "--help", length) == 0) name = "--help";
      if (length > 2 && std::strncmp(arg, "--version", length) == 0) name = "--version";
      if (name == nullptr) {
        status = RefuseCommandLine("unrecognized option '", arg, length, "'");
        return true;
      }
      if (equals != nullptr) {
        status = RefuseCommandLine("option '", name, std::strlen(name),
                                   "' doesn't allow an argument");
        return true;
      }
      text = name[2] == 'h' ? kUsage : kVersion;
    } else {
      // Short options, one or more after one '-': the first is read first.
      if (arg[1] != 'h' && arg[1] != 'V') {
        status = RefuseCommandLine("invalid option -- '", arg + 1, 1, "'");
        return true;
      }
      text = arg[1] == 'h' ? kUsage : kVersion;
    }
    status = WriteStandardOutput(text, std::strlen(text));
    return true;
  }
  if (operand == nullptr) return false;
  status = RefuseCommandLine("unexpected argument '", operand, std::strlen(operand), "'");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is written, answers included: a reader that has gone
  // must give an error number, not end the process.
  CheckStep(IgnoreWriteSignals(), kSetUpProcess);
  int status = 0;
  if (AnswerCommandLine(argc, argv, status)) return status;
  CheckStep(OpenStandardDescriptors(), kSetUpProcess);
  CheckStep(LockWorkingDirectory(), kLockDirectory);
#if VOKGEN_ALL_CASES
  RunCases(4);
#else
  RunCases(9);
#endif
  return 0;
}
