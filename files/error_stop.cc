#include "files/error_stop.h"

#include <cstdlib>
#include <cstring>

#include "files/file_names.h"
#include "files/text_file.h"
#include "host/host.h"
#include "host/text_builder.h"

// A build with gcov's counters (--coverage) has them written out at exit;
// _Exit skips that, so the stop writes them itself, and the error paths
// count. A weak reference does not bring the routine in from libgcov: such
// a build links with -Wl,--undefined=__gcov_dump (writer_coverage.sh does).
// Elsewhere the symbol is not there, and nothing is called.
#if defined(__GNUC__) && !defined(_WIN32)
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" void __gcov_dump() __attribute__((weak));
#endif

namespace {

// The case file the steps on it name.
const char* CaseFileName = "the case file";

// The case file being written, if any, and whether a look found it empty.
const TextFile* WrittenCaseFile = nullptr;
bool FoundEmpty = false;

// Words a step gave of its own for the next stop, or empty: room for all
// but the line's start and what the stop says it leaves.
char Explanation[kErrorWordsSize - 128];

// What the next stop was doing, in place of its location's words, or
// nullptr.
const char* NamedDoing = nullptr;
const char* NamedFile = nullptr;

// What the step at LOCATION was doing, and the file it was working on.
struct StepWords {
  const char* doing;
  const char* file;  // nullptr: the case file
};

// One case a location, and no default: a location left out is a warning,
// and two locations of the same value do not compile.
StepWords WordsOf(std::uint32_t location) {
  const char* const scratch = kScratchName;
  switch (static_cast<StepLocation>(location)) {
    case kCreateCaseFile:
      return {"creating ", nullptr};
    case kCloseCaseFile:
      return {"closing ", nullptr};
    case kSetUpProcess:
      return {"setting up standard input, output and error", ""};
    case kLockDirectory:
      return {"locking the current directory", ""};
    case kCreateScratch:
      return {"creating ", scratch};
    case kWriteScratchArcs:
      return {"writing ", scratch};
    case kCloseWrittenScratch:
      return {"closing ", scratch};
    case kOpenScratchForReading:
      return {"opening for reading ", scratch};
    case kReadScratch:
      return {"reading ", scratch};
    case kWriteCaseArcs:
      return {"writing ", nullptr};
    case kCloseReadScratch:
      return {"closing after reading ", scratch};
    case kDeleteScratch:
      return {"deleting ", scratch};
    case kCheckScratch:
      return {"checking ", scratch};
  }
  return {"at an unknown step", ""};
}

// Whether the case file being written holds anything: every byte handed
// over does, and a write that failed part way (a disk that filled within
// a block) may have stored some of its block first, which only the file's
// size shows. Where the size cannot be had, nothing is said to be empty.
bool HoldsAnything(const TextFile& file) {
  if (file.handedOver != 0) return true;
  FileIdentity identity{};
  return IdentifyHostFile(file.handle, identity) != 0 || identity.size != 0;
}

}  // namespace

void NameCaseFile(const char* name) { CaseFileName = name; }

void WritingCaseFile(const TextFile* file) {
  WrittenCaseFile = file;
  FoundEmpty = false;
}

void CaseFileFoundEmpty() { FoundEmpty = true; }

void ExplainStop(std::initializer_list<const char*> parts) {
  TextBuilder text = StartText(Explanation, sizeof Explanation - 1);
  for (const char* part : parts) PutText(text, part);
  Explanation[TextSize(text)] = '\0';
}

void NameStopStep(const char* doing, const char* file) {
  NamedDoing = doing;
  NamedFile = file;
}

std::size_t FormatErrorLine(int code, std::uint32_t location, char* out) {
  TextBuilder text = StartText(out, kErrorLineSize);
  PutText(text, "Runtime error ");
  const char digits[] = {static_cast<char>('0' + code / 100),
                         static_cast<char>('0' + code / 10 % 10),
                         static_cast<char>('0' + code % 10)};
  PutText(text, digits, sizeof digits);
  PutText(text, " at ");
  PutHex(text, location >> 16, 4, true);
  PutText(text, ":");
  PutHex(text, location & 0xFFFFU, 4, true);
  // CR LF on every system: the line's form never changes.
  PutText(text, ".\r\n");
  return TextSize(text);
}

std::size_t FormatErrorWords(int code, std::uint32_t location, char* out) {
  const char newline[] = VOKGEN_NEWLINE;
  // Room for the line end, whatever the words.
  TextBuilder text = StartText(out, kErrorWordsSize - (sizeof newline - 1));
  PutText(text, "vokgen: ");
  const StepWords step =
      NamedDoing != nullptr ? StepWords{NamedDoing, NamedFile} : WordsOf(location);
  const char* const file = step.file != nullptr ? step.file : CaseFileName;
  const HostFailure host = LastHostFailure();
  if (Explanation[0] != '\0') {
    PutText(text, Explanation);
  } else if (code == kFileChangedCode && location == kCheckScratch) {
    PutText(text, kScratchName);
    PutText(
        text,
        " is not what this run staged: another program has replaced, cut, lengthened or "
        "rewritten it");
  } else {
    PutText(text, step.doing);
    PutText(text, file);
    PutText(text, ": ");
    if (host.code == code && host.number != 0) {
      text.at += DescribeHostError(host.number, text.at,
                                   static_cast<std::size_t>(text.end - text.at));
    } else if (code == kDiskFullCode) {
      PutText(text, "the system stored nothing of a write (is the disk full?)");
    } else if (code == kFileChangedCode) {
      PutText(text, "the file is not the one this run made");
    } else {
      PutText(text, "unknown error");
    }
  }
  // What the stop leaves behind: a file the reader must not take for a
  // finished one.
  if (WrittenCaseFile != nullptr) {
    PutText(text, " (");
    PutText(text, CaseFileName);
    // Every byte handed over, and the buffer empty, and a step of the
    // system's failed (a check's finding has words of its own): the close,
    // or the look at the closed file, and what reached the disk is not
    // known for whole.
    const bool allHandedOver = Explanation[0] == '\0' &&
                               WrittenCaseFile->handedOver != 0 &&
                               WrittenCaseFile->end == 0;
    PutText(text, FoundEmpty                        ? " is left empty"
                  : allHandedOver                   ? " may be incomplete"
                  : HoldsAnything(*WrittenCaseFile) ? " is left incomplete"
                                                    : " is left empty");
    PutText(text, "; once the cause is gone, running vokgen again restores it)");
  }
  text.end = out + kErrorWordsSize;
  PutText(text, newline);
  return TextSize(text);
}

void ErrorStop(int code, std::uint32_t location) {
  code = ExitCodeFrom(code > 0 ? static_cast<unsigned long>(code) : 0);
  char line[kErrorLineSize];
  const std::size_t length = FormatErrorLine(code, location, line);
  // The words first: a failed write of the line below would put its own
  // error number in place of the step's.
  char words[kErrorWordsSize];
  const std::size_t wordsLength = FormatErrorWords(code, location, words);
  // If even these lines cannot be written there is nobody left to tell;
  // the exit status still carries the code.
  static_cast<void>(WriteStandardOutput(line, length));
  static_cast<void>(WriteStandardError(words, wordsLength));
#if defined(__GNUC__) && !defined(_WIN32)
  if (__gcov_dump != nullptr) __gcov_dump();
#endif
  // Nothing is flushed or removed: the files stay as they reached the disk.
  std::_Exit(code);
}
