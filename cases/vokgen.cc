// vokgen: writes the case files vok9.in, vok10.in and vok11.in (with
// VOKGEN_ALL_CASES, vok4.in to vok11.in) into the current directory.
// Takes no settings and reads no input; prints nothing unless it waits for
// another run in the same directory (standard error) or a file step fails,
// and then prints its two lines and exits with that step's error code.
// -h or --help, -V or --version answer instead and touch no file; any
// other argument stops the run before its first file step, with status 2.
#include <getopt.h>

#include <cstring>

#include "cases/case_set.h"
#include "files/error_stop.h"
#include "guard/directory_lock.h"
#include "host/host.h"
#include "host/text_builder.h"

#if !defined(VOKGEN_VERSION) || !defined(VOKGEN_LICENSE_FILE)
#error "the build defines VOKGEN_VERSION and VOKGEN_LICENSE_FILE"
#endif

namespace {

// Where the codes and locations are told: the manual page, or on Windows
// its text in the zip vokgen.exe comes in.
#ifdef _WIN32
#define VOKGEN_SEE_PAGE \
  "See vokgen.txt, beside vokgen.exe, for the codes" VOKGEN_NEWLINE "and locations."
#else
#define VOKGEN_SEE_PAGE                                                     \
  "See vokgen(1) for the codes and locations: `man vokgen`," VOKGEN_NEWLINE \
  "or before an install `man -l vokgen.1` in the build directory."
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
    "code CCC. " VOKGEN_SEE_PAGE VOKGEN_NEWLINE VOKGEN_NEWLINE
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

// Says how to ask for help after the C library's getopt_long has said what
// is wrong with the command line; returns the status to exit with.
int RefuseCommandLine() {
  const char tryHelp[] = "Try 'vokgen --help' for more information." VOKGEN_NEWLINE;
  // The status says it all if nobody reads the words.
  static_cast<void>(WriteStandardError(tryHelp, sizeof tryHelp - 1));
  return kUsageStatus;
}

// Says WHAT, then ARGUMENT quoted as GNU tools quote one, so that its
// bytes can neither reach the terminal as controls nor forge a line of
// their own, then AFTER: an argument of any length in full, a piece at a
// time. The characters the user's locale prints stay as they are.
void SayQuoted(const char* what, const char* argument, std::size_t length,
               const char* after) {
  UseUserCharacterSet();
  char buffer[512];
  TextBuilder text = StartText(buffer, sizeof buffer);
  PutText(text, "vokgen: ");
  PutText(text, what);
  Quoting quoting{};
  StartQuoted(text, quoting);
  const char* const operand = argument;
  // Each piece quotes to at most 4 x 6 bytes a byte ($'\ooo' and quotes).
  constexpr std::size_t kPiece = 16;
  for (std::size_t at = 0; at < length;) {
    std::size_t piece = length - at < kPiece ? length - at : kPiece;
    // Never a UTF-8 character cut in two: its bytes would be escaped.
    while (at + piece < length && piece > 1 &&
           (static_cast<unsigned char>(operand[at + piece]) & 0xC0U) == 0x80U) {
      --piece;
    }
    PutQuoted(text, operand + at, piece, quoting);
    at += piece;
    if (sizeof buffer - TextSize(text) < 8 * kPiece) {
      // Nobody may be listening.
      static_cast<void>(WriteStandardError(buffer, TextSize(text)));
      text = StartText(buffer, sizeof buffer);
    }
  }
  EndQuoted(text, quoting);
  PutText(text, after);
  PutText(text, VOKGEN_NEWLINE);
  static_cast<void>(WriteStandardError(buffer, TextSize(text)));
}

// What getopt_long found wrong with ARGUMENT, in the C library's words
// (told by OPTOPT: the short option it did not know, the long one that
// takes no argument, or 0 for a long option it did not know), but with the
// argument quoted as an operand is, never raw.
void SayRefusedOption(const char* argument, int optopt) {
  if (optopt == 'h' || optopt == 'V') {
    const char* const name = optopt == 'h' ? "--help" : "--version";
    SayQuoted("option ", name, std::strlen(name), " doesn't allow an argument");
    return;
  }
  if (optopt != 0) {
    const char character = static_cast<char>(optopt);
    SayQuoted("invalid option -- ", &character, 1, "");
    return;
  }
  // Only "--" with nothing before an '=' is the start of both long
  // options.
  const bool ambiguous = argument[2] == '\0' || argument[2] == '=';
  if (ambiguous) {
    SayQuoted("option ", argument, std::strlen(argument),
              " is ambiguous; possibilities: '--help' '--version'");
  } else {
    SayQuoted("unrecognized option ", argument, std::strlen(argument), "");
  }
}

// What the command line asks for, read by the C library's getopt_long, so
// that its refusals are the library's own words: options in order, the
// first question answered at once, an option the program does not have
// refused where it stands, and any other argument (options and arguments
// may mix; "--" ends the options) refused once the options are read.
// Returns false for a bare run, else sets STATUS to exit with: a person
// asking what the program is, or mistyping, must not lose the files in the
// directory they asked from.
bool AnswerCommandLine(int argc, char** argv, int& status) {
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // The library's words name the program as its first argument does; a
  // path there (build/vokgen) would make them differ from run to run.
  char name[] = "vokgen";
  char* const given = argv[0];
  if (argc > 0) argv[0] = name;
  // A leading '-' returns each argument in its place, so that the order
  // is read the same whatever POSIXLY_CORRECT says.
  const char* operand = nullptr;
  int found = 0;
  // The library's own words would write the argument raw: they are said
  // here, quoted.
  opterr = 0;
  while ((found = getopt_long(argc, argv, "-hV", kOptions, nullptr)) != -1) {
    if (found == 1) {
      if (operand == nullptr) operand = optarg;
      continue;
    }
    if (found == 'h' || found == 'V') {
      const char* const text = found == 'h' ? kUsage : kVersion;
      status = WriteStandardOutput(text, std::strlen(text));
    } else {
      // A long option is the argument just passed; a short one is the
      // character the library names.
      SayRefusedOption(
          optopt == 0 || optopt == 'h' || optopt == 'V' ? argv[optind - 1] : "", optopt);
      status = RefuseCommandLine();
    }
    break;
  }
  if (argc > 0) argv[0] = given;
  if (found != -1) return true;
  // Whatever follows "--" is an argument too.
  if (operand == nullptr && optind < argc) operand = argv[optind];
  if (operand == nullptr) return false;
  // getopt_long says nothing of arguments it was not asked to take.
  SayQuoted("unexpected argument ", operand, std::strlen(operand), "");
  status = RefuseCommandLine();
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
