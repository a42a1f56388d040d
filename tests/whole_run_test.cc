// The whole run over the scripted host (fake_host.h): the program's own
// cases/, rows/, files/ and guard/, unchanged, over an in-memory directory.
// A good run is traced call by call; then every call is failed in turn, in
// every way that call can fail, and every neighbour's action is placed
// before every call, each in a child process of its own. Every run must
// either stop with a line and words that say what the page says and what
// the disk shows, or end well with the right bytes; what is documented as
// unseen is listed below by name, and nothing else passes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cases/case_set.h"
#include "files/error_stop.h"
#include "guard/directory_lock.h"
#include "host/host.h"
#include "tests/fake_host.h"
// VOKGEN_UNDER_ASAN alone: nothing of the real program's runs is used here.
#include "tests/test_support.h"

namespace {

const char* const kFiles[] = {"vok9.in", "vok10.in", "vok11.in", "tmp.tmp"};
constexpr int kCaseFiles = 3;

// What a run left of a file, as the child saw it as the run ended.
enum class Left : char { kAbsent, kEmpty, kComplete, kPrefix, kOther };

// What a child tells its parent, through memory they share.
struct Outcome {
  Left left[4];
  long calls;
  char output[64];
  char errors[1024];
};

// The bytes of a good run, known to every child from its start.
std::string Good[kCaseFiles];

Outcome* Slot = nullptr;

Left Judge(int index) {
  const auto found = FakeWorld().names.find(kFiles[index]);
  if (found == FakeWorld().names.end()) return Left::kAbsent;
  const std::string& bytes = found->second.file->bytes;
  if (bytes.empty()) return Left::kEmpty;
  if (index == kCaseFiles) return Left::kOther;
  if (bytes == Good[index]) return Left::kComplete;
  if (Good[index].compare(0, bytes.size(), bytes) == 0) return Left::kPrefix;
  return Left::kOther;
}

void Copy(const std::string& text, char* out, std::size_t capacity) {
  const std::size_t size = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), size);
  out[size] = '\0';
}

// The disk as the run leaves it, for the parent.
void Snapshot() {
  for (int k = 0; k < 4; ++k) Slot->left[k] = Judge(k);
  Slot->calls = FakeWorld().calls;
  Copy(FakeWorld().output, Slot->output, sizeof Slot->output);
  Copy(FakeWorld().errors, Slot->errors, sizeof Slot->errors);
}

// A neighbour's action, on one file of the run's.
enum class Action {
  kCut,
  kEmpty,
  kLengthen,
  kRewrite,  // the same length, another byte
  kRenameOver,
  kRemove,
  kLinkLater,  // the next case's name made a link to it
  kLock,       // another process takes the directory's lock
};
const char* const kActionNames[] = {"cut",         "empty",  "lengthen",   "rewrite",
                                    "rename over", "remove", "link later", "lock"};

Action NeighbourAction = Action::kCut;
int NeighbourFile = 0;

void Neighbour() {
  FakeHost& world = FakeWorld();
  const std::string name = kFiles[NeighbourFile];
  const auto found = world.names.find(name);
  if (NeighbourAction == Action::kLock) {
    world.heldByAnother = true;
    return;
  }
  if (NeighbourAction == Action::kRenameOver) {
    MakeFakeFile(name, "another program's notes\r\n");
    return;
  }
  if (found == world.names.end()) return;
  std::string& bytes = found->second.file->bytes;
  switch (NeighbourAction) {
    case Action::kCut:
      bytes.resize(bytes.size() / 2);
      break;
    case Action::kEmpty:
      bytes.clear();
      break;
    case Action::kLengthen:
      bytes += "\r\n1 2";
      break;
    case Action::kRewrite:
      if (!bytes.empty()) bytes[0] = bytes[0] == '1' ? '2' : '1';
      break;
    case Action::kRemove:
      world.names.erase(found);
      break;
    case Action::kLinkLater:
      if (NeighbourFile + 1 < kCaseFiles) {
        NameFakeFile(kFiles[NeighbourFile + 1], name, false, false);
      }
      break;
    default:
      break;
  }
}

// What a run is given: its world, the call that fails and how, the
// neighbour's action and the call it comes before.
struct Plan {
  bool stale = false;
  long failAt = 0;
  int failNumber = 0;
  long neighbourAt = 0;
  Action action = Action::kCut;
  int file = 0;
  std::vector<std::string>* trace = nullptr;
};

// The run as the program's entry makes it, past the command line.
void RunWhole() {
  CheckStep(IgnoreWriteSignals(), kSetUpProcess);
  CheckStep(OpenStandardDescriptors(), kSetUpProcess);
  CheckStep(LockWorkingDirectory(), kLockDirectory);
  RunCases(9);
}

[[noreturn]] void Child(const Plan& plan, Outcome* slot) {
  // A run that hangs is ended, and fails the test.
  alarm(60);
  Slot = slot;
  ResetFakeWorld();
  FakeHost& world = FakeWorld();
  world.heldByAnother = false;
  world.allStale = plan.stale;
  world.failAt = plan.failAt;
  world.failNumber = plan.failNumber;
  world.trace = plan.trace;
  if (plan.neighbourAt > 0) {
    NeighbourAction = plan.action;
    NeighbourFile = plan.file;
    world.neighbourAt = plan.neighbourAt;
    world.neighbour = Neighbour;
  }
  world.onStop = Snapshot;
  RunWhole();
  Snapshot();
  std::_Exit(0);
}

// Runs PLANS, as many at once as there are processors, and gives each
// one's exit status (128 and the signal for a signal) and outcome.
std::vector<std::pair<int, Outcome>> RunAll(const std::vector<Plan>& plans) {
  // One run a processor; under AddressSanitizer, whose runs take far more
  // memory, one for every two.
  long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
#ifdef VOKGEN_UNDER_ASAN
  processors = std::max(1L, processors / 2);
#endif
  const std::size_t width = static_cast<std::size_t>(processors);
  void* shared = mmap(nullptr, sizeof(Outcome) * width, PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  EXPECT_NE(shared, MAP_FAILED);
  auto* slots = static_cast<Outcome*>(shared);
  std::vector<std::pair<int, Outcome>> results(plans.size());
  std::map<pid_t, std::pair<std::size_t, std::size_t>> running;  // pid: plan, slot
  std::vector<std::size_t> free;
  for (std::size_t k = 0; k < width; ++k) free.push_back(k);
  std::size_t next = 0;
  while (next < plans.size() || !running.empty()) {
    while (next < plans.size() && !free.empty()) {
      const std::size_t slot = free.back();
      free.pop_back();
      std::memset(&slots[slot], 0, sizeof(Outcome));
      std::fflush(nullptr);
      const pid_t child = fork();
      if (child == 0) Child(plans[next], &slots[slot]);
      running[child] = {next++, slot};
    }
    int status = 0;
    const pid_t done = waitpid(-1, &status, 0);
    const auto found = running.find(done);
    if (found == running.end()) continue;
    const auto [plan, slot] = found->second;
    running.erase(found);
    results[plan] = {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                     slots[slot]};
    free.push_back(slot);
  }
  munmap(shared, sizeof(Outcome) * width);
  return results;
}

// The ways each call can fail that a user can meet: error numbers of
// Linux's, and the two ways of the fake's own (a write that stores
// nothing, a read that gives less than it could).
std::vector<int> WaysOf(const std::string& call) {
  static const std::map<std::string, std::vector<int>> ways = {
      {"IgnoreWriteSignals", {22}},
      {"OpenStandardDescriptors", {24, 23}},
      {"OpenDirectoryLock", {13, 5}},
      {"TryDirectoryLock", {37, 5}},
      {"WaitDirectoryLock", {4}},
      {"CreateHostFile", {13, 21, 30, 24, 28, 40}},
      {"EmptyHostFile", {5, 1, 27}},
      {"CreateFreshHostFile", {13, 21, 17, 1, 28, 24}},
      {"OpenHostFile", {2, 13, 40, 24}},
      {"HostWrite", {28, 5, 122, 27, 32, kStoresNothing}},
      {"HostRead", {5, kShortRead}},
      {"CloseHostFile", {5, 28, 122}},
      {"IdentifyHostFile", {5, 75}},
      {"IdentifyHostName", {5, 13, 2}},
      {"PinHostFile", {24, 23}},
      {"IdentifyHostFileSystem", {5, 38}},
      {"ReserveHostFile", {28, 95}},
      {"ReopenHostFile", {22, 13, 2}},
      {"DropHostFileCache", {22, 38}},
      {"ReadHostFileAt", {5, 22}},
      {"RemoveFile", {13, 2, 16, 1}},
      {"ReadSystemRandom", {38}},
  };
  const auto found = ways.find(call);
  return found != ways.end() ? found->second : std::vector<int>{5};
}

// The locations the page lists, one per .It Li line of its table.
std::set<std::string> PageLocations() {
  std::ifstream page(VOKGEN_PAGE_SOURCE);
  std::set<std::string> locations;
  for (std::string line; std::getline(page, line);) {
    const std::size_t at = line.find(".It Li ");
    if (at != std::string::npos && line.size() >= at + 16) {
      locations.insert(line.substr(at + 7, 9));
    }
  }
  return locations;
}

// Whether NAME is named in WORDS as a file.
bool Names(const std::string& words, const std::string& name) {
  for (std::size_t at = words.find(name); at != std::string::npos;
       at = words.find(name, at + 1)) {
    const bool startOk = at == 0 || words[at - 1] == ' ' || words[at - 1] == '(';
    const char after = at + name.size() < words.size() ? words[at + name.size()] : ' ';
    if (startOk && (after == ':' || after == ' ' || after == ',' || after == ')'))
      return true;
  }
  return false;
}

// Why a stop's outcome is wrong, or "": one line on standard output with
// the exit status as its code and a location the page lists; one line of
// words, whose "left empty" or "left incomplete" is what the disk shows;
// every case file the words do not name whole or not there, and none whole
// after one that is not there.
std::string StopFault(int status, const Outcome& outcome,
                      const std::set<std::string>& locations) {
  const std::string output = outcome.output;
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at ", status);
  if (output.size() != 33 || output.compare(0, 21, line) != 0 ||
      output.compare(30, 3, ".\r\n") != 0) {
    return "the line is " + output;
  }
  if (locations.count(output.substr(21, 9)) == 0) {
    return "the location " + output.substr(21, 9) + " is not on the page";
  }
  const std::string words = outcome.errors;
  if (words.rfind("vokgen: ", 0) != 0 || words.back() != '\n' ||
      std::count(words.begin(), words.end(), '\n') != 1) {
    return "the words are " + words;
  }
  // Words are never cut short: what the stop says it leaves ends them.
  if ((words.find(" (") != std::string::npos &&
       words.find("restores it)") != std::string::npos) &&
      words.compare(words.size() - 13, 13, "restores it)\n") != 0) {
    return "the words are cut short: " + words;
  }
  if (words.size() >= kErrorWordsSize - 1) return "the words fill their room: " + words;
  bool absent = false;
  for (int k = 0; k < kCaseFiles; ++k) {
    const Left left = outcome.left[k];
    const std::string name = kFiles[k];
    if (words.find("(" + name + " is left empty") != std::string::npos) {
      if (left != Left::kEmpty) return "the words say " + name + " is left empty";
    } else if (words.find("(" + name + " may be incomplete") != std::string::npos) {
      if (left == Left::kEmpty || left == Left::kAbsent) {
        return "the words say " + name + " may be incomplete";
      }
    } else if (words.find("(" + name + " is left incomplete") != std::string::npos) {
      if (left == Left::kEmpty || left == Left::kComplete || left == Left::kAbsent) {
        return "the words say " + name + " is left incomplete";
      }
    } else if (!Names(words, name)) {
      if (left != Left::kComplete && left != Left::kAbsent) {
        return name + " is left unfinished, and the words do not say so: " + words;
      }
      if (left == Left::kComplete && absent)
        return name + " is whole after one not there";
      absent = absent || left == Left::kAbsent;
    }
  }
  return "";
}

bool AllGood(const Outcome& outcome) {
  return outcome.left[0] == Left::kComplete && outcome.left[1] == Left::kComplete &&
         outcome.left[2] == Left::kComplete && outcome.left[3] == Left::kAbsent &&
         outcome.output[0] == '\0' && outcome.errors[0] == '\0';
}

class WholeRunTest : public ::testing::TestWithParam<bool> {};

TEST_P(WholeRunTest, EveryCallFailedAndEveryNeighbourAtEveryCall) {
  const bool stale = GetParam();
  const std::set<std::string> locations = PageLocations();
  ASSERT_GE(locations.size(), 10U) << "no locations read from " << VOKGEN_PAGE_SOURCE;

  // A good run, traced, its bytes those SHA256SUMS records.
  const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base ? base : "/tmp") + "/vokgen-test-XXXXXX";
    return std::string(mkdtemp(pattern.data()) != nullptr ? pattern : "");
  }();
  ASSERT_FALSE(dir.empty());
  std::vector<std::string> trace;
  {
    // Its trace and bytes come back through a file: a pipe would hold back
    // a child that writes more than its buffer.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      Outcome ignored{};
      Slot = &ignored;
      ResetFakeWorld();
      FakeHost& world = FakeWorld();
      world.heldByAnother = false;
      world.allStale = stale;
      world.trace = &trace;
      RunWhole();
      for (int k = 0; k < kCaseFiles; ++k) {
        std::ofstream(dir + "/" + kFiles[k], std::ios::binary)
            << world.names.at(kFiles[k]).file->bytes;
      }
      {
        std::ofstream calls(dir + "/trace");
        for (const std::string& call : trace) calls << call << "\n";
      }
      std::_Exit(world.names.count("tmp.tmp") == 0 && world.errors.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the good run failed";
  }
  // The tree's path may hold a space.
  const std::string check = "cd '" + dir + "' && sha256sum -c --quiet '" +
                            VOKGEN_SHA256SUMS_PATH + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(check.c_str()), 0)
      << "the run over the fake host wrote other bytes";
  for (int k = 0; k < kCaseFiles; ++k) {
    std::ifstream in(dir + "/" + kFiles[k], std::ios::binary);
    Good[k].assign(std::istreambuf_iterator<char>(in), {});
  }
  {
    std::ifstream in(dir + "/trace");
    for (std::string call; std::getline(in, call);) trace.push_back(call);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_GT(trace.size(), 100U);
  const long calls = static_cast<long>(trace.size());
  // Each entry is the call and the file it was made on.
  const auto callOf = [&trace](long at) {
    const std::string& entry = trace[static_cast<std::size_t>(at - 1)];
    return entry.substr(0, entry.find(' '));
  };
  // A read back names the offset too, after an '@'.
  const auto fileOf = [&trace](long at) {
    const std::string& entry = trace[static_cast<std::size_t>(at - 1)];
    const std::size_t start = entry.find(' ') + 1;
    return entry.substr(start, entry.find('@') - start);
  };
  const auto atStart = [&trace](long at) {
    const std::string& entry = trace[static_cast<std::size_t>(at - 1)];
    return entry.size() > 2 && entry.compare(entry.size() - 2, 2, "@0") == 0;
  };
  // The last look at each file: at its name (which the look at its hold
  // shows too, once it has none left), and at its bytes (its size, or
  // where that may be a cache's, its bytes read back). A change to it after
  // that is unseen.
  // The neighbour rewrites a file's first byte: the last look at that is
  // the last read back of its first block.
  std::map<std::string, long> lastNameLook;
  std::map<std::string, long> lastBytesLook;
  std::map<std::string, long> lastStartLook;
  for (long at = 1; at <= calls; ++at) {
    const std::string call = callOf(at);
    if (call == "IdentifyHostName" || call == "IdentifyHostFile") {
      lastNameLook[fileOf(at)] = at;
    }
    // A read at the file's end looks only for growth.
    const std::string& entry = trace[static_cast<std::size_t>(at - 1)];
    const std::size_t offsetAt = entry.find('@');
    bool pastTheEnd = false;
    for (int k = 0; k < kCaseFiles && offsetAt != std::string::npos; ++k) {
      if (fileOf(at) == kFiles[k]) {
        pastTheEnd =
            std::strtoull(entry.c_str() + offsetAt + 1, nullptr, 10) >= Good[k].size();
      }
    }
    if (call == "IdentifyHostFile" || (call == "ReadHostFileAt" && !pastTheEnd)) {
      lastBytesLook[fileOf(at)] = at;
    }
    if (call == "ReadHostFileAt" && atStart(at)) lastStartLook[fileOf(at)] = at;
  }

  // Every call failed in every way.
  std::vector<Plan> plans;
  std::set<std::string> ways;
  std::set<std::string> callNames;
  for (long at = 1; at <= calls; ++at) {
    for (const int way : WaysOf(callOf(at))) {
      Plan plan;
      plan.stale = stale;
      plan.failAt = at;
      plan.failNumber = way;
      plans.push_back(plan);
      ways.insert(callOf(at) + " " + std::to_string(way));
      callNames.insert(callOf(at));
    }
  }
  const std::size_t failures = plans.size();
  // Every neighbour's action on every file, before every call; of a run of
  // like block transfers (the same call on the same file, one after
  // another), before its first and its last, as nothing else happens
  // between them.
  const auto like = [&](long a, long b) {
    return callOf(a) == callOf(b) && fileOf(a) == fileOf(b);
  };
  long placed = 0;
  for (long at = 1; at <= calls; ++at) {
    if (at > 1 && at < calls && like(at - 1, at) && like(at, at + 1)) continue;
    ++placed;
    for (int file = 0; file < 4; ++file) {
      for (int action = 0; action <= static_cast<int>(Action::kLock); ++action) {
        if (action == static_cast<int>(Action::kLock) && file > 0) continue;
        Plan plan;
        plan.stale = stale;
        plan.neighbourAt = at;
        plan.action = static_cast<Action>(action);
        plan.file = file;
        plans.push_back(plan);
      }
    }
  }
  const std::vector<std::pair<int, Outcome>> results = RunAll(plans);

  int stopped = 0;
  int fellBack = 0;
  int unseen = 0;
  int faults = 0;
  for (std::size_t k = 0; k < plans.size(); ++k) {
    const Plan& plan = plans[k];
    const auto& [status, outcome] = results[k];
    std::string what;
    if (plan.failAt > 0) {
      what = "call " + std::to_string(plan.failAt) + " (" +
             trace[static_cast<std::size_t>(plan.failAt - 1)] + ") failing with " +
             std::to_string(plan.failNumber);
    } else {
      what = std::string(kActionNames[static_cast<int>(plan.action)]) + " " +
             kFiles[plan.file] + " before call " + std::to_string(plan.neighbourAt) +
             " (" + trace[static_cast<std::size_t>(plan.neighbourAt - 1)] + ")";
    }
    std::string fault;
    if (status == 0) {
      // Another run's lock is waited for, and said to be.
      const bool waited =
          plan.neighbourAt > 0 && plan.action == Action::kLock &&
          std::string(outcome.errors) ==
              "vokgen: waiting for another run in this directory to end\n";
      Outcome quiet = outcome;
      if (waited) quiet.errors[0] = '\0';
      if (AllGood(quiet)) {
        ++fellBack;
        continue;
      }
      // A tmp.tmp another program renamed into place is its own file,
      // which the run deleted or never made its scratch file.
      if (plan.neighbourAt > 0 && plan.action == Action::kRenameOver &&
          plan.file == kCaseFiles) {
        quiet.left[kCaseFiles] = Left::kAbsent;
        if (AllGood(quiet)) {
          ++fellBack;
          continue;
        }
      }
      // What the page says stays unseen: a change after the file's last
      // look, and outside FUSE a rewrite in place that keeps the length.
      const bool ofName = plan.action == Action::kRenameOver ||
                          plan.action == Action::kRemove ||
                          plan.action == Action::kLinkLater;
      const std::map<std::string, long>& looks =
          ofName ? lastNameLook
                 : (plan.action == Action::kRewrite ? lastStartLook : lastBytesLook);
      const auto look = looks.find(kFiles[plan.file]);
      const bool afterLastLook =
          plan.neighbourAt > (look != looks.end() ? look->second : 0);
      const bool rewriteInPlace = !stale && plan.action == Action::kRewrite;
      if (plan.neighbourAt > 0 && (afterLastLook || rewriteInPlace)) {
        ++unseen;
        continue;
      }
      fault = "exit 0 over files that are not right";
    } else if (status > 255) {
      fault = "ended by signal " + std::to_string(status - 128);
    } else {
      fault = StopFault(status, outcome, locations);
      // A failed call stops the run with its own code, but for a name
      // that leads nowhere, which is a file replaced (17), and a write
      // that stored nothing (101).
      if (fault.empty() && plan.failAt > 0) {
        const bool gone =
            callOf(plan.failAt) == "IdentifyHostName" && plan.failNumber == 2;
        const int expected =
            plan.failNumber == kStoresNothing
                ? kDiskFullCode
                : (gone ? 17 : ExitCodeFrom(static_cast<unsigned long>(plan.failNumber)));
        if (status != expected) {
          fault = "stopped with " + std::to_string(status) + " for a failure of " +
                  std::to_string(plan.failNumber) + ", not " + std::to_string(expected);
        }
      }
      if (fault.empty()) {
        ++stopped;
        continue;
      }
    }
    ++faults;
    ADD_FAILURE() << what << ": " << fault << "\n  output: " << outcome.output
                  << "  errors: " << outcome.errors;
    if (faults > 20) break;
  }
  std::printf(
      "whole run over the fake host%s: %ld calls, each failed in each of its ways (%zu "
      "ways of %zu calls, %zu runs); %d neighbour actions before %ld of the calls (%zu "
      "runs); %d stopped as the page says, %d ended well, %d unseen as the page says, %d "
      "wrong\n",
      stale ? " (FUSE sizes)" : "", calls, ways.size(), callNames.size(), failures,
      static_cast<int>(Action::kLock) * 4 + 1, placed, plans.size() - failures, stopped,
      fellBack, unseen, faults);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, WholeRunTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "fuse_sizes" : "plain");
                         });

}  // namespace
