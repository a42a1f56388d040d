// The real program, run in fresh directories.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/case_digests.h"
#include "tests/test_support.h"

namespace {

struct CaseShape {
  int vertexCount;
  bool plantPair;
};

const std::map<std::string, CaseShape> kShapes = {
    {"vok4.in", {100, false}},  {"vok5.in", {100, false}},   {"vok6.in", {127, false}},
    {"vok7.in", {1000, true}},  {"vok8.in", {1000, true}},   {"vok9.in", {1000, true}},
    {"vok10.in", {1000, true}}, {"vok11.in", {1000, false}},
};

std::vector<std::string> CaseNames(int firstCase) {
  std::vector<std::string> names;
  for (int n = firstCase; n <= 11; ++n)
    names.push_back("vok" + std::to_string(n) + ".in");
  std::sort(names.begin(), names.end());  // as ListDir gives them
  return names;
}

ProgramRun RunVokgen(const std::string& binary, const std::string& dir,
                     std::vector<std::string> extraArgs = {}) {
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  return RunProgram(argv, dir);
}

// Splits on CR LF; the text must not end with one.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
}

bool ParseNumber(const std::string& text, long& value) {
  if (text.empty() || text.size() > 9 || (text[0] == '0' && text.size() > 1))
    return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Everything the format promises, checked line by line.
void ExpectWellFormedCase(const std::string& bytes, const CaseShape& shape) {
  ASSERT_GE(bytes.size(), 3U);
  EXPECT_NE(bytes.back(), '\n') << "the last arc line has no line end";
  EXPECT_EQ(bytes.find('\x1a'), std::string::npos) << "no end-of-file marker";
  const std::vector<std::string> lines = SplitLines(bytes);
  long count = -1;
  ASSERT_TRUE(ParseNumber(lines[0], count)) << lines[0];
  ASSERT_EQ(static_cast<long>(lines.size()) - 1, count);
  const long n = shape.vertexCount;
  std::size_t first = 1;
  if (shape.plantPair) {
    ASSERT_GE(count, 2);
    EXPECT_EQ(lines[1], std::to_string(n - 1) + " " + std::to_string(n));
    EXPECT_EQ(lines[2], std::to_string(n) + " " + std::to_string(n - 1));
    first = 3;
  }
  const long highest = shape.plantPair ? n - 2 : n;
  long previous = 0;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t space = line.find(' ');
    long from = 0;
    long to = 0;
    ASSERT_NE(space, std::string::npos) << "line " << i << ": " << line;
    ASSERT_TRUE(ParseNumber(line.substr(0, space), from) &&
                ParseNumber(line.substr(space + 1), to))
        << "line " << i << ": " << line;
    ASSERT_NE(from, to) << "line " << i;
    ASSERT_TRUE(from >= 1 && from <= highest && to >= 1 && to <= highest)
        << "line " << i << ": " << line;
    const long order = from * 65536 + to;
    ASSERT_GT(order, previous) << "row order, no repeats: line " << i;
    previous = order;
  }
}

std::string FirstLines(const std::string& bytes, std::size_t count) {
  std::vector<std::string> lines = SplitLines(bytes);
  lines.resize(std::min(count, lines.size()));
  std::string joined;
  for (const std::string& line : lines) joined += line + "|";
  return joined;
}

class VokgenTest : public ::testing::Test {
 protected:
  void ExpectCompleteCase(const std::string& name) {
    EXPECT_EQ(Sha256(dir_.File(name)), kDigests.at(name)) << name;
  }
  TempDir dir_;
};

TEST_F(VokgenTest, AllCasesAreWellFormedAndMatchTheirDigests) {
  const ProgramRun run = RunVokgen(VOKGEN_ALL_CASES_PATH, dir_.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ListDir(dir_.path()), CaseNames(4));
  for (const std::string& name : CaseNames(4)) {
    SCOPED_TRACE(name);
    ExpectWellFormedCase(ReadFile(dir_.File(name)), kShapes.at(name));
    ExpectCompleteCase(name);
  }
}

TEST_F(VokgenTest, DefaultRunWritesItsCasesAndNothingElse) {
  const ProgramRun run = RunVokgen(VOKGEN_PATH, dir_.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ListDir(dir_.path()), CaseNames(VOKGEN_FIRST_CASE));
  for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) ExpectCompleteCase(name);
}

TEST_F(VokgenTest, FirstAndLastArcs) {
  ASSERT_EQ(RunVokgen(VOKGEN_PATH, dir_.path()).exitStatus, 0);
  const std::string vok9 = ReadFile(dir_.File("vok9.in"));
  const std::string vok10 = ReadFile(dir_.File("vok10.in"));
  const std::string vok11 = ReadFile(dir_.File("vok11.in"));
  // The same draws for both: 0 and 3 pass either threshold; 20 does not pass 20.
  EXPECT_EQ(FirstLines(vok9, 9).substr(FirstLines(vok9, 1).size()),
            "999 1000|1000 999|1 2|1 3|1 9|1 12|1 14|1 16|");
  EXPECT_EQ(FirstLines(vok10, 9).substr(FirstLines(vok10, 1).size()),
            "999 1000|1000 999|1 2|1 3|1 5|1 6|1 8|1 9|");
  std::string run11;
  for (int to = 2; to <= 57; ++to) run11 += "1 " + std::to_string(to) + "|";
  EXPECT_EQ(FirstLines(vok11, 58).substr(FirstLines(vok11, 1).size()), run11 + "1 59|");
  EXPECT_EQ(vok11.substr(vok11.rfind("\r\n")), "\r\n1000 999");
  long count = 0;
  ASSERT_TRUE(ParseNumber(SplitLines(vok11)[0], count));
  EXPECT_GT(count, 65535);
}

TEST_F(VokgenTest, OlderFilesAreReplacedWhole) {
  const std::string junk(20 * 1024 * 1024, '7');
  for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE))
    WriteFile(dir_.File(name), junk);
  WriteFile(dir_.File("tmp.tmp"), junk);
  EXPECT_EQ(RunVokgen(VOKGEN_PATH, dir_.path()).exitStatus, 0);
  EXPECT_EQ(ListDir(dir_.path()), CaseNames(VOKGEN_FIRST_CASE));
  for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) ExpectCompleteCase(name);
}

// A case file's name that leads to a case file this run has finished, by a
// symbolic or a hard link, stops the run as it is opened, before anything
// of the earlier file is lost. Any other link is written through, as a
// shell's `>` would, and so is a device under two names.
TEST_F(VokgenTest, CaseFilesThatAreOneFile) {
  struct Links {
    const char* what;
    std::vector<std::pair<std::string, std::string>> symbolic;  // name, target
    std::vector<std::pair<std::string, std::string>> hard;      // name, existing
    const char* refused;  // the name that stops the run, or nullptr
    const char* earlier;  // the earlier name it is
  };
  const Links table[] = {
      {"symbolic", {{"vok10.in", "vok9.in"}}, {}, "vok10.in", "vok9.in"},
      {"hard", {}, {{"vok11.in", "vok9.in"}}, "vok11.in", "vok9.in"},
      {"chain", {{"vok11.in", "vok10.in"}}, {}, "vok11.in", "vok10.in"},
      {"another file", {{"vok10.in", "notes"}}, {}, nullptr, nullptr},
      {"a device twice",
       {{"vok9.in", "/dev/null"}, {"vok10.in", "/dev/null"}},
       {},
       nullptr,
       nullptr},
  };
  for (const Links& links : table) {
    SCOPED_TRACE(links.what);
    const TempDir dir;
    const TempDir aside;
    WriteFile(dir.File("notes"), "keep\n");
    WriteFile(dir.File("vok9.in"), "old");
    for (const auto& [name, target] : links.symbolic) {
      ASSERT_EQ(unlink(dir.File(name).c_str()) == 0 || errno == ENOENT, true);
      ASSERT_EQ(symlink(target.c_str(), dir.File(name).c_str()), 0);
    }
    for (const auto& [name, existing] : links.hard) {
      ASSERT_EQ(link(dir.File(existing).c_str(), dir.File(name).c_str()), 0);
    }
    RunOptions options;
    options.stderrPath = aside.File("errors");
    const ProgramRun run = RunProgram({VOKGEN_PATH}, dir.path(), options);
    const std::string errors = ReadFile(aside.File("errors"));
    if (links.refused == nullptr) {
      EXPECT_EQ(run.exitStatus, 0) << errors;
      EXPECT_EQ(run.output, "");
      for (const char* name : {"vok9.in", "vok10.in", "vok11.in"}) {
        const std::string path = dir.File(name);
        if (ReadFile(path).empty()) continue;  // the device
        EXPECT_EQ(Sha256(path), kDigests.at(name)) << name;
      }
      continue;
    }
    EXPECT_EQ(run.exitStatus, 17);
    EXPECT_EQ(run.output, "Runtime error 017 at 0001:0001.\r\n");
    EXPECT_EQ(errors, std::string("vokgen: creating ") + links.refused + ": it is " +
                          links.earlier +
                          ", which this run has written, under another name (a link): "
                          "the run would write over it\n");
    EXPECT_EQ(Sha256(dir.File(links.earlier)), kDigests.at(links.earlier));
    EXPECT_EQ(ReadFile(dir.File("notes")), "keep\n");
    EXPECT_FALSE(Exists(dir.File("tmp.tmp")));
  }
}

TEST_F(VokgenTest, PlantedScratchLinkLeavesItsTargetAlone) {
  const TempDir elsewhere;
  const std::string target = elsewhere.File("target");
  WriteFile(target, "not yours\n");
  ASSERT_EQ(symlink(target.c_str(), dir_.File("tmp.tmp").c_str()), 0);
  EXPECT_EQ(RunVokgen(VOKGEN_PATH, dir_.path()).exitStatus, 0);
  EXPECT_EQ(ReadFile(target), "not yours\n");
  EXPECT_EQ(ListDir(dir_.path()), CaseNames(VOKGEN_FIRST_CASE));
}

// Asking what the program is touches no file, wherever it is asked, and
// however: the short and long options, any unambiguous start of a long
// one, the first question of several, with anything after it.
TEST_F(VokgenTest, HelpAndVersionAnswerAndTouchNothing) {
  const std::string version = std::string("vokgen ") + VOKGEN_VERSION +
                              "\nCopyright (c) 2026 the vokgen authors\n"
                              "License MIT: see " VOKGEN_LICENSE_FILE ".\n";
  const ProgramRun help = RunVokgen(VOKGEN_PATH, dir_.path(), {"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output.rfind("usage: vokgen [-h | --help | -V | --version]\n", 0), 0U)
      << help.output;
  for (const char* word : {"vok11.in", "current directory", "Takes no settings",
                           "Runtime error CCC at SSSS:OOOO.", "vokgen(1)",
                           "exit status 2", "  -h, --help ", "  -V, --version "}) {
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
      {{"-h"}, help.output},
      {{"--he"}, help.output},
      {{"--help", "extra"}, help.output},
      {{"-hV"}, help.output},
      {{"extra", "--help"}, help.output},
      {{"--version"}, version},
      {{"-V"}, version},
      {{"--vers"}, version},
      {{"--version", "--help"}, version},
  };
  for (const auto& [args, answer] : table) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const ProgramRun run = RunVokgen(VOKGEN_PATH, dir_.path(), args);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, answer);
    // The order is read the same whatever POSIXLY_CORRECT says, which
    // would otherwise end the options at the first word that is none.
    RunOptions posix;
    posix.environment = {"POSIXLY_CORRECT=1"};
    std::vector<std::string> argv = {VOKGEN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun strict = RunProgram(argv, dir_.path(), posix);
    EXPECT_EQ(strict.exitStatus, 0) << "POSIXLY_CORRECT=1";
    EXPECT_EQ(strict.output, answer) << "POSIXLY_CORRECT=1";
  }
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{});
}

// Any other command line is refused before the first file step, in GNU's
// words on standard error and with its status 2: a mistyped option must
// not cost the files in the directory, nor write new ones.
TEST_F(VokgenTest, OtherCommandLinesAreRefused) {
  const std::string tryHelp = "Try 'vokgen --help' for more information.\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> table = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--HELP"}, "unrecognized option '--HELP'"},
      {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"--=x"}, "option '--=x' is ambiguous; possibilities: '--help' '--version'"},
      {{"--" + std::string(4000, 'y')},
       "unrecognized option '--" + std::string(4000, 'y') + "'"},
      {{std::string(4000, 'z')}, "unexpected argument '" + std::string(4000, 'z') + "'"},
      {{"--help=now"}, "option '--help' doesn't allow an argument"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"-xh"}, "invalid option -- 'x'"},
      {{"help"}, "unexpected argument 'help'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"one", "two"}, "unexpected argument 'one'"},
      {{"one", "--bogus"}, "unrecognized option '--bogus'"},
      {{""}, "unexpected argument ''"},
      // An argument is quoted as GNU tools quote one: its control bytes
      // can neither reach the terminal nor start a forged line.
      {{"--", "a\x1b[2Jb\nvokgen: forged line"},
       "unexpected argument 'a'$'\\033''[2Jb'$'\\n''vokgen: forged line'"},
      {{"it's"}, "unexpected argument 'it'\\''s'"},
      {{"h\xc3\xa9\t"}, "unexpected argument 'h\xc3\xa9'$'\\t'"},
      {{"\xc2\x9b"
        "x\xff\x7f"},
       "unexpected argument ''$'\\302'$'\\233''x'$'\\377'$'\\177'"},
      // Printable UTF-8 is never cut between the pieces it is quoted in.
      {{std::string(15, 'z') + "\xe2\x82\xac" + std::string(3000, 'z') + "\r"},
       "unexpected argument '" + std::string(15, 'z') + "\xe2\x82\xac" +
           std::string(3000, 'z') + "'$'\\r'"},
      // The line and paragraph separators break a line in a viewer.
      {{"a\xe2\x80\xa8"
        "b\xe2\x80\xa9"},
       "unexpected argument 'a'$'\\342'$'\\200'$'\\250''b'$'\\342'$'\\200'$'\\251'"},
      // The library's own refusals quote what they name the same way.
      {{"--\x1b[2Jx"}, "unrecognized option '--'$'\\033''[2Jx'"},
      {{"--bo\ngus"}, "unrecognized option '--bo'$'\\n''gus'"},
      {{"-\x1b"}, "invalid option -- ''$'\\033'"},
      {{"--vers=\x1b"}, "option '--version' doesn't allow an argument"},
      // A long operand full of control bytes, quoted whole.
      {{std::string(600, '\x01')},
       "unexpected argument ''" +
           [] {
             std::string all;
             for (int k = 0; k < 600; ++k) all += "$'\\001'";
             return all;
           }()},
  };
  for (const auto& [args, words] : table) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const TempDir dir;
    const TempDir aside;
    WriteFile(dir.File("vok9.in"), "kept\n");
    RunOptions options;
    options.stderrPath = aside.File("errors");
    // The characters a UTF-8 locale prints stay as they are.
    options.environment = {"LC_ALL=C.UTF-8"};
    std::vector<std::string> argv = {VOKGEN_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramRun run = RunProgram(argv, dir.path(), options);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadFile(aside.File("errors")), "vokgen: " + words + "\n" + tryHelp);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"vok9.in"});
    EXPECT_EQ(ReadFile(dir.File("vok9.in")), "kept\n");
  }
  // In a locale that is not UTF-8 every byte above 127 is escaped.
  {
    const TempDir aside;
    RunOptions options;
    options.stderrPath = aside.File("errors");
    options.environment = {"LC_ALL=C"};
    const ProgramRun run = RunProgram({VOKGEN_PATH, "h\xc3\xa9"}, dir_.path(), options);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(ReadFile(aside.File("errors")),
              "vokgen: unexpected argument 'h'$'\\303'$'\\251'\n" + tryHelp);
  }
  // Pasted back into a shell that reads $'...', each quoted argument is
  // the argument's bytes again.
  if (OnPath("bash")) {
    for (const std::string& operand :
         {std::string("a\x1b[2Jb\nvokgen: forged line"), std::string("it's \x01\\'"),
          std::string("\xc2\x9b\xff\xe2\x82\xac"), std::string(600, '\x01'),
          std::string("a\xe2\x80\xa8")}) {
      const TempDir aside;
      RunOptions options;
      options.stderrPath = aside.File("errors");
      RunProgram({VOKGEN_PATH, "--", operand}, dir_.path(), options);
      const std::string said = ReadFile(aside.File("errors"));
      const std::string before = "vokgen: unexpected argument ";
      const std::size_t end = said.find("\nTry");
      ASSERT_EQ(said.compare(0, before.size(), before), 0) << said;
      const std::string quoted = said.substr(before.size(), end - before.size());
      const ProgramRun back = RunProgram({"bash", "-c", "printf %s " + quoted}, "/");
      EXPECT_EQ(back.output, operand) << quoted;
    }
  }
  // "--" alone ends the options and asks for nothing else: a bare run.
  const ProgramRun run = RunVokgen(VOKGEN_PATH, dir_.path(), {"--"});
  EXPECT_EQ(run.exitStatus, 0);
  for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) ExpectCompleteCase(name);
}

// An answer that cannot be written gives the write's error code, never a
// signal: 032 for a pipe nobody reads, 101 for a full device.
TEST_F(VokgenTest, UnwritableAnswersGiveTheirCode) {
  RunOptions deadPipe;
  deadPipe.deadPipeStdout = true;
  for (const char* question : {"--help", "--version"}) {
    SCOPED_TRACE(question);
    const ProgramRun piped = RunProgram({VOKGEN_PATH, question}, dir_.path(), deadPipe);
    EXPECT_EQ(piped.signal, 0);
    EXPECT_EQ(piped.exitStatus, 32);
    const ProgramRun full =
        RunProgram({"sh", "-c", "exec \"$0\" \"$1\" >/dev/full", VOKGEN_PATH, question},
                   dir_.path());
    EXPECT_EQ(full.exitStatus, 101);
  }
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{});
}

// Every buffer is static: a small stack is enough for a full run.
TEST_F(VokgenTest, SmallStackIsEnough) {
  RunOptions smallStack;
  smallStack.stackLimit = 64 * 1024;
  const ProgramRun run = RunProgram({VOKGEN_PATH}, dir_.path(), smallStack);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) ExpectCompleteCase(name);
}

// Runs that share a directory take turns: each one ends well, and the
// directory holds the files of a good run and nothing else.
TEST_F(VokgenTest, RunsStartedTogetherTakeTurns) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const TempDir dir;
    std::vector<std::unique_ptr<RunningProgram>> runs;
    for (int i = 0; i < 8; ++i) {
      runs.push_back(std::make_unique<RunningProgram>(
          std::vector<std::string>{VOKGEN_PATH}, dir.path(), RunOptions{}));
    }
    for (auto& program : runs) {
      const ProgramRun run = program->Finish();
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(ListDir(dir.path()), CaseNames(VOKGEN_FIRST_CASE));
    for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) {
      EXPECT_EQ(Sha256(dir.File(name)), kDigests.at(name)) << name;
    }
  }
}

TEST_F(VokgenTest, RunsStartedMomentsApartTakeTurns) {
  for (const int delayMs : {1, 3, 7, 15, 30}) {
    SCOPED_TRACE(delayMs);
    const TempDir dir;
    RunningProgram first({VOKGEN_PATH}, dir.path(), {});
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    RunningProgram second({VOKGEN_PATH}, dir.path(), {});
    EXPECT_EQ(first.Finish().exitStatus, 0);
    EXPECT_EQ(second.Finish().exitStatus, 0);
    EXPECT_EQ(ListDir(dir.path()), CaseNames(VOKGEN_FIRST_CASE));
    for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) {
      EXPECT_EQ(Sha256(dir.File(name)), kDigests.at(name)) << name;
    }
  }
}

// Holds the lock a run takes on DIR, for as long as it lives, from a
// process of its own: another run's place, neither the run's caller nor
// anything the run inherits.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& dir) {
    int ready[2];
    int release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipes";
      return;
    }
    holder_ = fork();
    if (holder_ == 0) {
      const int descriptor = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (descriptor < 0 || flock(descriptor, LOCK_EX) != 0) _exit(1);
      char byte = 0;
      close(release[1]);
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      // Until the test lets go: then the read sees the end of the pipe.
      while (read(release[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    if (holder_ < 0 || read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "no lock";
    close(ready[0]);
  }
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (holder_ > 0) waitpid(holder_, nullptr, 0);
    holder_ = -1;
  }

 private:
  pid_t holder_ = -1;
  int release_ = -1;
};

bool LockIsFree(const std::string& dir) {
  const int descriptor = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool free = descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  if (descriptor >= 0) close(descriptor);
  return free;
}

// Waits for PATH to hold something; the limit only guards against a hang.
bool AppearsSoon(const std::string& path) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!Exists(path) || ReadFile(path).empty()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

const char kWaitingLine[] = "vokgen: waiting for another run in this directory to end\n";

// A run that has to wait says so on standard error, once, makes no file
// while it waits, and then runs in full. A descriptor it inherits that is
// open on the directory but holds no lock is not taken for the lock: the
// lock must not outlive the run in its parent.
TEST_F(VokgenTest, WaitingRunSaysSoAndThenRunsInFull) {
  for (const bool inheritsUnlocked : {false, true}) {
    SCOPED_TRACE(inheritsUnlocked);
    const TempDir dir;
    const TempDir aside;
    const int inherited =
        inheritsUnlocked ? open(dir.path().c_str(), O_RDONLY | O_DIRECTORY) : -1;
    DirectoryLock other(dir.path());
    RunOptions options;
    options.stderrPath = aside.File("errors");
    RunningProgram waiting({VOKGEN_PATH}, dir.path(), options);
    ASSERT_TRUE(AppearsSoon(aside.File("errors"))) << "no word that it waits";
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
    other.Release();
    const ProgramRun run = waiting.Finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadFile(aside.File("errors")), kWaitingLine);
    EXPECT_EQ(ListDir(dir.path()), CaseNames(VOKGEN_FIRST_CASE));
    for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) {
      EXPECT_EQ(Sha256(dir.File(name)), kDigests.at(name)) << name;
    }
    EXPECT_TRUE(LockIsFree(dir.path())) << "the lock outlived the run";
    if (inherited >= 0) close(inherited);
  }
}

// Under `flock DIR vokgen`, the usual way to run one thing at a time, the
// lock the run inherits is its own: it neither waits for itself nor says
// that it waits.
TEST_F(VokgenTest, InheritedLockIsTheRunsOwn) {
  if (!OnPath("flock")) GTEST_SKIP() << "flock(1) not installed (Debian: util-linux)";
  const TempDir aside;
  RunOptions options;
  options.stderrPath = aside.File("errors");
  const ProgramRun run =
      RunProgram({"timeout", "60", "flock", ".", VOKGEN_PATH}, dir_.path(), options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(ReadFile(aside.File("errors")), "");
  EXPECT_EQ(ListDir(dir_.path()), CaseNames(VOKGEN_FIRST_CASE));
  for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) ExpectCompleteCase(name);
}

// A caller that holds the lock in a form the run cannot take as its own
// (shared; through a descriptor it does not pass on) would be waited for
// forever: the run stops at once, names the holder, and makes no file.
TEST_F(VokgenTest, LockHeldByItsOwnCallerStopsTheRun) {
  if (!OnPath("flock")) GTEST_SKIP() << "flock(1) not installed (Debian: util-linux)";
  const std::vector<std::vector<std::string>> callers = {
      {"flock", "-s", ".", VOKGEN_PATH},
      {"flock", "-o", ".", VOKGEN_PATH},
      // The caller's own descriptor, closed for the run.
      {"sh", "-c", "exec 9<.; flock 9; \"$0\" 9<&-", VOKGEN_PATH},
      // Held by the caller's caller.
      {"flock", "-o", ".", "sh", "-c", "\"$0\"; exit $?", VOKGEN_PATH},
  };
  for (const std::vector<std::string>& caller : callers) {
    SCOPED_TRACE(caller[0] + " " + caller[1]);
    const TempDir dir;
    const TempDir aside;
    RunOptions options;
    options.stderrPath = aside.File("errors");
    std::vector<std::string> argv = {"timeout", "20"};
    argv.insert(argv.end(), caller.begin(), caller.end());
    const auto started = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgram(argv, dir.path(), options);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(run.exitStatus, 35);
    EXPECT_EQ(run.output, "Runtime error 035 at 0001:0004.\r\n");
    const std::string errors = ReadFile(aside.File("errors"));
    EXPECT_EQ(errors.find(std::string(kWaitingLine) +
                          "vokgen: locking the current directory: process "),
              0U)
        << errors;
    EXPECT_NE(errors.find(", this run or one that started it, holds its lock: the run "
                          "would wait for itself forever\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
  }
}

// Makes the lock on DIR from this process, the run's caller, hands it to
// a child that keeps it for as long as this lives, and closes its own
// copy: the kernel's lock list still names this process as the lock's
// maker, but it holds nothing.
class LockHandedToChild {
 public:
  explicit LockHandedToChild(const std::string& dir) {
    const int descriptor = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int release[2];
    if (descriptor < 0 || flock(descriptor, LOCK_EX) != 0 ||
        pipe2(release, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no lock";
      return;
    }
    keeper_ = fork();
    if (keeper_ == 0) {
      close(release[1]);
      char byte = 0;
      while (read(release[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(release[0]);
    close(descriptor);
    release_ = release[1];
  }
  ~LockHandedToChild() { Release(); }
  LockHandedToChild(const LockHandedToChild&) = delete;
  LockHandedToChild& operator=(const LockHandedToChild&) = delete;
  void Release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (keeper_ > 0) waitpid(keeper_, nullptr, 0);
    keeper_ = -1;
  }

 private:
  pid_t keeper_ = -1;
  int release_ = -1;
};

// A lock the run's caller does not hold is waited for, whatever else the
// caller has to do with the directory: it made the lock and handed it on,
// or it holds a POSIX lock on the directory while another process holds
// the run's kind. The run says that it waits, and runs in full once the
// lock is free.
TEST_F(VokgenTest, CallerThatHoldsNoLockIsWaitedFor) {
  for (const bool posixLock : {false, true}) {
    SCOPED_TRACE(posixLock ? "POSIX lock of the caller"
                           : "made by the caller, handed on");
    const TempDir dir;
    const TempDir aside;
    std::unique_ptr<LockHandedToChild> handed;
    std::unique_ptr<DirectoryLock> other;
    int posix = -1;
    if (posixLock) {
      posix = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      struct flock region {};
      region.l_type = F_RDLCK;
      region.l_whence = SEEK_SET;
      ASSERT_EQ(fcntl(posix, F_SETLK, &region), 0);
      other = std::make_unique<DirectoryLock>(dir.path());
    } else {
      handed = std::make_unique<LockHandedToChild>(dir.path());
    }
    RunOptions options;
    options.stderrPath = aside.File("errors");
    RunningProgram waiting({VOKGEN_PATH}, dir.path(), options);
    ASSERT_TRUE(AppearsSoon(aside.File("errors"))) << "no word that it waits";
    // Past the search for the holder: a run that took its caller for the
    // holder would have stopped before it waits on the lock.
    ASSERT_TRUE(BlocksOnALock(waiting.pid())) << ReadFile(aside.File("errors"));
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
    if (handed) handed->Release();
    if (other) other->Release();
    const ProgramRun run = waiting.Finish();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadFile(aside.File("errors")), kWaitingLine);
    for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) {
      EXPECT_EQ(Sha256(dir.File(name)), kDigests.at(name)) << name;
    }
    if (posix >= 0) close(posix);
  }
}

// A run in a user namespace of its own (`unshare -r vokgen`, as `podman
// unshare` runs it) cannot read its parent's descriptors, which it sees
// through the namespace's mapping; a sibling run that made the lock is in
// sight, so the wait is a plain one and says only that it waits.
TEST_F(VokgenTest, WaitInAUserNamespaceIsQuiet) {
  if (!OnPath("unshare")) GTEST_SKIP() << "unshare(1) not installed (Debian: util-linux)";
  if (RunProgram({"unshare", "-r", "true"}, "/").exitStatus != 0) {
    GTEST_SKIP()
        << "no user namespace to be had here (the kernel refuses one in a chroot, "
           "or where they are turned off): run the suite outside";
  }
  const TempDir dir;
  const TempDir aside;
  DirectoryLock sibling(dir.path());
  RunOptions options;
  options.stderrPath = aside.File("errors");
  RunningProgram waiting({"unshare", "-r", VOKGEN_PATH}, dir.path(), options);
  ASSERT_TRUE(BlocksOnALock(waiting.pid())) << ReadFile(aside.File("errors"));
  sibling.Release();
  const ProgramRun run = waiting.Finish();
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ReadFile(aside.File("errors")), kWaitingLine);
  for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) {
    EXPECT_EQ(Sha256(dir.File(name)), kDigests.at(name)) << name;
  }
}

// The search for the lock's holder looks at no file that any caller has
// open, only at what the kernel says of its descriptors: a stat through
// /proc/PID/fd would wait on a stalled network or FUSE mount, before the
// waiting line or long after the lock is free. Seen from the system calls
// the run makes, when its caller holds the lock and when a stranger does.
TEST_F(VokgenTest, HolderSearchLooksAtNoCallersFile) {
  if (!OnPath("strace")) GTEST_SKIP() << "strace not installed (Debian: strace)";
  for (const bool callerHolds : {true, false}) {
    SCOPED_TRACE(callerHolds ? "the caller holds it" : "a stranger holds it");
    const TempDir dir;
    const TempDir aside;
    const std::string log = aside.File("calls");
    const std::vector<std::string> traced = {
        "strace", "-f", "-qq", "-o", log, "-e", "trace=%%stat,openat,write", VOKGEN_PATH};
    ProgramRun run{};
    if (callerHolds) {
      std::vector<std::string> argv = {"sh", "-c", "exec 9<.; flock 9; \"$@\" 9<&-",
                                       "sh"};
      argv.insert(argv.end(), traced.begin(), traced.end());
      RunOptions options;
      options.stderrPath = aside.File("errors");
      run = RunProgram(argv, dir.path(), options);
      EXPECT_EQ(run.exitStatus, 35);
    } else {
      DirectoryLock other(dir.path());
      RunOptions options;
      options.stderrPath = aside.File("errors");
      // A sanitizer build's leak check cannot run under ptrace, and would
      // fail the traced run as it exits.
      options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
      RunningProgram waiting(traced, dir.path(), options);
      ASSERT_TRUE(AppearsSoon(aside.File("errors"))) << "no word that it waits";
      other.Release();
      run = waiting.Finish();
      EXPECT_EQ(run.exitStatus, 0);
    }
    const std::string calls = ReadFile(log);
    const std::size_t waitingLine = calls.find("write(2, \"vokgen: waiting");
    ASSERT_NE(waitingLine, std::string::npos) << calls;
    // Its own descriptors it may look at first; another process's only
    // after the line.
    std::size_t firstOther = std::string::npos;
    for (std::size_t at = calls.find("\"/proc/"); at != std::string::npos;
         at = calls.find("\"/proc/", at + 1)) {
      if (std::isdigit(static_cast<unsigned char>(calls[at + 7])) != 0) {
        firstOther = at;
        break;
      }
    }
    ASSERT_NE(firstOther, std::string::npos) << calls;
    EXPECT_GT(firstOther, waitingLine) << "searched before it said it waits";
    // Every stat call of every kind: of another process's files the run
    // may look only at the one descriptor whose lock line names its
    // directory, the holder's (the shell keeps fd 9 aside under another
    // number while it runs the command), to tell that it is open on it.
    const std::string errors = ReadFile(aside.File("errors"));
    const std::size_t named = errors.find("process ");
    const std::string holder =
        named == std::string::npos
            ? ""
            : errors.substr(named + 8, errors.find(',', named) - named - 8);
    std::istringstream lines(calls);
    int statCalls = 0;
    int procStats = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("stat") == std::string::npos ||
          line.find("openat(") != std::string::npos ||
          line.find("write(") != std::string::npos) {
        continue;
      }
      ++statCalls;
      const std::size_t at = line.find("\"/proc/");
      if (at == std::string::npos) continue;
      ++procStats;
      std::size_t digits = at + 7;
      while (digits < line.size() &&
             std::isdigit(static_cast<unsigned char>(line[digits]))) {
        ++digits;
      }
      EXPECT_TRUE(callerHolds && line.compare(at + 7, digits - at - 7, holder) == 0 &&
                  digits > at + 7 && line.compare(digits, 4, "/fd/") == 0)
          << line << " (the holder: " << holder << ")";
    }
    EXPECT_GT(statCalls, 0) << "no stat call was traced: " << calls;
    EXPECT_EQ(procStats, callerHolds ? 1 : 0) << calls;
  }
}

// A run killed in the middle of a case leaves no lock behind.
TEST_F(VokgenTest, KilledRunBlocksNoOne) {
  // Held in its case 10 with the lock, and with case 10's scratch file on
  // disk: vok10.in is a FIFO that the test reads only its first bytes of,
  // which the run writes once it has staged the whole case, so its next
  // write waits on the full pipe until the kill.
  const std::string fifo = dir_.File("vok10.in");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  {
    RunningProgram doomed({VOKGEN_PATH}, dir_.path(), {});
    const int reader = OpenFifoReader(fifo, doomed.pid());
    ASSERT_GE(reader, 0);
    char first[8];
    ASSERT_GT(read(reader, first, sizeof first), 0) << "the run never wrote vok10.in";
    ASSERT_TRUE(Exists(dir_.File("tmp.tmp"))) << "the run holds no scratch file";
    ASSERT_EQ(kill(doomed.pid(), SIGKILL), 0);
    EXPECT_EQ(doomed.Finish().signal, SIGKILL);
    close(reader);
  }
  ASSERT_EQ(unlink(fifo.c_str()), 0);
  const ProgramRun run = RunVokgen(VOKGEN_PATH, dir_.path());
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ListDir(dir_.path()), CaseNames(VOKGEN_FIRST_CASE));
  for (const std::string& name : CaseNames(VOKGEN_FIRST_CASE)) ExpectCompleteCase(name);
}

}  // namespace
