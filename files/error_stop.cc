#include "files/error_stop.h"

#include <cstdlib>
#include <cstring>

#include "files/file_names.h"
#include "files/text_file.h"
#include "host/host.h"

namespace {

// The case file the steps on it name.
const char* CaseFileName = "the case file";

// The case file being written, if any.
const TextFile* WrittenCaseFile = nullptr;

// Words a step gave of its own for the next stop, or empty.
char Explanation[kErrorWordsSize / 2];

char* PutHex4(unsigned value, char* out) {
  const char* const hex = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = hex[(value >> shift) & 0xFU];
  return out;
}

// Appends TEXT, as much as fits before END.
char* PutText(const char* text, char* out, const char* end) {
  const std::size_t length = std::strlen(text);
  const auto room = static_cast<std::size_t>(end - out);
  const std::size_t taken = length < room ? length : room;
  std::memcpy(out, text, taken);
  return out + taken;
}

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

}  // namespace

void NameCaseFile(const char* name) { CaseFileName = name; }

void WritingCaseFile(const TextFile* file) { WrittenCaseFile = file; }

void ExplainStop(std::initializer_list<const char*> parts) {
  const char* const end = Explanation + sizeof Explanation - 1;
  char* p = Explanation;
  for (const char* part : parts) p = PutText(part, p, end);
  *p = '\0';
}

std::size_t FormatErrorLine(int code, std::uint32_t location, char* out) {
  char* p = out;
  const char prefix[] = "Runtime error ";
  std::memcpy(p, prefix, sizeof prefix - 1);
  p += sizeof prefix - 1;
  *p++ = static_cast<char>('0' + code / 100);
  *p++ = static_cast<char>('0' + code / 10 % 10);
  *p++ = static_cast<char>('0' + code % 10);
  const char at[] = " at ";
  std::memcpy(p, at, sizeof at - 1);
  p += sizeof at - 1;
  p = PutHex4(location >> 16, p);
  *p++ = ':';
  p = PutHex4(location & 0xFFFFU, p);
  *p++ = '.';
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<std::size_t>(p - out);
}

std::size_t FormatErrorWords(int code, std::uint32_t location, char* out) {
  const char newline[] = VOKGEN_NEWLINE;
  // Room for the line end, whatever the words.
  const char* const end = out + kErrorWordsSize - sizeof newline;
  char* p = PutText("vokgen: ", out, end);
  const StepWords step = WordsOf(location);
  const char* const file = step.file != nullptr ? step.file : CaseFileName;
  const HostFailure host = LastHostFailure();
  if (Explanation[0] != '\0') {
    p = PutText(Explanation, p, end);
  } else if (host.code == code && host.words != nullptr) {
    p = PutText(host.words, p, end);
  } else if (code == kFileChangedCode && location == kCheckScratch) {
    p = PutText(kScratchName, p, end);
    p = PutText(
        " is not what this run staged: another program has replaced, cut, lengthened or "
        "rewritten it",
        p, end);
  } else {
    p = PutText(step.doing, p, end);
    p = PutText(file, p, end);
    p = PutText(": ", p, end);
    if (host.code == code && host.number != 0) {
      p += DescribeHostError(host.number, p, static_cast<std::size_t>(end - p));
    } else if (code == kDiskFullCode) {
      p = PutText("the system stored nothing of a write (is the disk full?)", p, end);
    } else if (code == kFileChangedCode) {
      p = PutText("the file is not the one this run made", p, end);
    } else {
      p = PutText("unknown error", p, end);
    }
  }
  // What the stop leaves behind: a file the reader must not take for a
  // finished one.
  if (WrittenCaseFile != nullptr) {
    p = PutText(" (", p, end);
    p = PutText(CaseFileName, p, end);
    p = PutText(
        WrittenCaseFile->handedOver == 0 ? " is left empty" : " is left incomplete", p,
        end);
    p = PutText("; running vokgen again restores it)", p, end);
  }
  p = PutText(newline, p, out + kErrorWordsSize);
  return static_cast<std::size_t>(p - out);
}

void ErrorStop(int code, std::uint32_t location) {
  code = ExitCodeFrom(code > 0 ? static_cast<unsigned long>(code) : 0);
  char line[kErrorLineSize];
  const std::size_t length = FormatErrorLine(code, location, line);
  // The words first: a failed write of the line below would put its own
  // error number in place of the step's.
  static char words[kErrorWordsSize];
  const std::size_t wordsLength = FormatErrorWords(code, location, words);
  // If even these lines cannot be written there is nobody left to tell;
  // the exit status still carries the code.
  static_cast<void>(WriteStandardOutput(line, length));
  static_cast<void>(WriteStandardError(words, wordsLength));
  // Nothing is flushed or removed: the files stay as they reached the disk.
  std::_Exit(code);
}
