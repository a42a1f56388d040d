/*
 * Answers the program's host calls from memory: names lead to shared file contents, handles lead
 * to open files, and processes and lock lines are read from a script. A test resets the world,
 * sets its fields, runs the code and then looks at what the world recorded. File calls pass
 * through Enter, which counts them, so that a failure or another program's action can be placed at
 * an exact call. Standard output, the clocks and the process lookups bypass it and do not shift
 * that count. The state is in plain globals without locking, so it serves one thread at a time.
 */
#include "tests/fake_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host/host_failure.h"
#include "host/text_builder.h"

namespace {

FakeHost World;
// ResetFakeWorld leaves this running, so files made in different worlds do not share an index.
std::uint64_t NextIndex = 1000;

// Pid 0 stands for the run itself. The pointer leads into World.processes and is good until that
// vector changes.
const FakeProcess* Process(long pid) {
  const long wanted = pid == 0 ? World.self : pid;
  for (const FakeProcess& process : World.processes) {
    if (process.pid == wanted) return &process;
  }
  return nullptr;
}

// Null covers three cases the callers treat alike: no such process, one that may not be read, and
// no such descriptor.
const FakeDescriptor* Descriptor(long pid, int number) {
  const FakeProcess* const process = Process(pid);
  if (process == nullptr || !process->readable) return nullptr;
  for (const FakeDescriptor& descriptor : process->descriptors) {
    if (descriptor.number == number) return &descriptor;
  }
  return nullptr;
}

// Cuts the text to fit and always ends it: "abcdef" with a capacity of 4 becomes "abc" and a null.
// It returns true for a cut text too, and false just for an empty text or no room at all.
bool Copy(const std::string& text, char* out, std::size_t capacity) {
  if (text.empty() || capacity == 0) return false;
  const std::size_t size = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), size);
  out[size] = '\0';
  return true;
}

// An open file: what its name led to when it was opened.
struct OpenFile {
  // A copy, taken at opening. Its file pointer shares the bytes with the names, but the identity
  // and staleness stay as they were even if the name is removed or leads elsewhere.
  FakeName name;
  std::string path;     // the name it was opened by
  bool append = false;  // every write at the end, as the case file's are
  // Counts what was written through this open file, not the file's size; HostWrite compares it
  // with World.cut.at.
  std::uint64_t written = 0;
  std::uint64_t position = 0;
  std::uint64_t seenSize = 0;           // the size a stale view's kernel keeps
  std::uint64_t readsEnd = UINT64_MAX;  // where its reads end, if not the file's end
};
// The open files are shared because a pin is a second handle on the same one, with the same
// position and sizes.
std::map<HostHandle, std::shared_ptr<OpenFile>> Open;
std::map<HostHandle, bool> Pins;
// Numbers are not used again, even after a reset, so a handle kept from an earlier world is not
// found and Open.at throws.
HostHandle NextHandle = 10;

HostHandle Opened(const FakeName& name, const std::string& path) {
  auto file = std::make_shared<OpenFile>();
  file->name = name;
  file->path = path;
  file->seenSize = name.file->bytes.size();
  Open[NextHandle] = file;
  return NextHandle++;
}

// The numbers of ENOENT and EEXIST. IsFileGone tests for the first, so a missing name must be
// reported with it.
constexpr int kNoSuchFile = 2;
constexpr int kExists = 17;

}  // namespace

// Declared outside the unnamed namespace because Enter needs it before its definition; inside,
// this would declare a different function.
int CodeFromHostError(unsigned long number);

namespace {

// Every host call of a run starts here: counted, kept in the trace, the
// neighbour's turn before it, and its failure where the test asks for one
// (an error number; a way of its own is the caller's to act on).
int Enter(const char* call, const std::string& path, int& way) {
  ++World.calls;
  if (World.trace != nullptr) World.trace->push_back(std::string(call) + " " + path);
  // The count has already moved on, so host calls the neighbour makes do not start it a second
  // time.
  if (World.neighbour != nullptr && World.calls == World.neighbourAt) World.neighbour();
  way = World.calls == World.failAt ? World.failNumber : 0;
  // A positive number becomes an exit code: with failAt 3 and failNumber 28, the third call fails
  // with error 28. A negative one returns 0 here and is left in WAY for the caller.
  return way > 0 ? CodeFromHostError(static_cast<unsigned long>(way)) : 0;
}

// For calls with no special way of failing: a negative failNumber is dropped and the call goes on
// as usual.
int Enter(const char* call, const std::string& path = "") {
  int way = 0;
  return Enter(call, path, way);
}

// The name the file HANDLE is open on was opened by, for the trace.
std::string PathOf(HostHandle handle) {
  const auto found = Open.find(handle);
  return found != Open.end() ? found->second->path : "";
}

}  // namespace

FakeHost& FakeWorld() { return World; }

// Assigns to the same object, so references from FakeWorld stay good, though those into its names
// do not.
void ResetFakeWorld() {
  World = FakeHost{};
  Open.clear();
  Pins.clear();
}

// A name already in use gets a new file with a new index; handles and other names on the old file
// keep it. The reference is good until the name is removed.
FakeName& MakeFakeFile(const std::string& name, const std::string& bytes) {
  auto file = std::make_shared<FakeFile>();
  file->bytes = bytes;
  World.names[name] = {file, 0xfe00, NextIndex++, World.allStale};
  return World.names[name];
}

// Without VIEW this is a hard link: same file, volume and index, so both names count as links.
// With VIEW the bytes are shared under another identity, and the links are counted apart. OF must
// exist, or at() throws.
void NameFakeFile(const std::string& name, const std::string& of, bool view, bool stale) {
  FakeName other = World.names.at(of);
  if (view) {
    other.volume = 0x2f;
    other.index = NextIndex++;
  }
  other.stale = stale;
  World.names[name] = other;
}

// Files.

int CodeFromHostError(unsigned long number) {
  // Keeps the number as well as returning the code, because IsFileGone later asks for both.
  return KeepHostFailure(number, ExitCodeFrom(number));
}

// Opens a file that is already there without emptying it; that is left to EmptyHostFile, so a
// caller can look at the file in between.
int CreateHostFile(const char* name, HostHandle& handle) {
  if (const int failed = Enter("CreateHostFile", name)) return failed;
  auto found = World.names.find(name);
  if (found == World.names.end()) {
    MakeFakeFile(name);
    found = World.names.find(name);
  }
  handle = Opened(found->second, name);
  Open.at(handle)->append = true;
  return 0;
}

int EmptyHostFile(HostHandle handle) {
  if (const int failed = Enter("EmptyHostFile", PathOf(handle))) return failed;
  OpenFile& file = *Open.at(handle);
  // A file that is not regular succeeds unchanged and does not count as a truncation.
  if (!file.name.file->regular) return 0;
  ++World.truncations;
  // The bytes are shared, so all names and handles of the file see it empty. Another handle's kept
  // size stays as it was, which is what a stale view needs.
  file.name.file->bytes.clear();
  file.seenSize = 0;
  return 0;
}

int CreateFreshHostFile(const char* name, HostHandle& handle) {
  if (const int failed = Enter("CreateFreshHostFile", name)) return failed;
  // Removing the name first gives a new file rather than an emptied one. Whoever has the old file
  // open keeps its bytes.
  World.names.erase(name);
  handle = Opened(MakeFakeFile(name), name);
  return 0;
}

int OpenHostFile(const char* name, HostHandle& handle) {
  if (const int failed = Enter("OpenHostFile", name)) return failed;
  if (World.readByNameRefused != 0) {
    return CodeFromHostError(static_cast<unsigned long>(World.readByNameRefused));
  }
  const auto found = World.names.find(name);
  if (found == World.names.end()) return CodeFromHostError(kNoSuchFile);
  handle = Opened(found->second, name);
  return 0;
}

int HostWrite(HostHandle handle, const char* data, std::size_t length) {
  int way = 0;
  if (const int failed = Enter("HostWrite", PathOf(handle), way)) return failed;
  // Reported as the program's own disk-full code, with no host error number behind it.
  if (way == kStoresNothing) return ProgramCode(kDiskFullCode);
  OpenFile& file = *Open.at(handle);
  std::string& bytes = file.name.file->bytes;
  const auto cut = World.names.find(World.cut.name);
  // Another program's cut, made just before this write stores anything. It is found by file, not
  // by name, so a write through a link or a view sets it off too.
  if (cut != World.names.end() && cut->second.file == file.name.file &&
      file.written >= World.cut.at) {
    bytes.resize(World.cut.to, 'x');
    // Without this, later writes would cut the file again.
    World.cut.name.clear();
  }
  // At the end as the kernel knows it: a stale view's kernel appends at
  // the size it keeps, past a cut it never heard of, around a hole.
  if (file.append) file.position = file.name.stale ? file.seenSize : bytes.size();
  file.written += length;
  if (bytes.size() < file.position + length) {
    // Room for the largest case file at once: a run's files grow by blocks,
    // and copying them at each doubling is most of a whole run's cost.
    if (bytes.capacity() < file.position + length) {
      bytes.reserve(std::max<std::size_t>(file.position + length, std::size_t{9} << 20));
    }
    // The gap is filled with zero bytes, as a hole reads. If a stale handle keeps size 100 and the
    // file was cut to 40, a write of 10 lands at 100, and bytes 40 to 99 become zero.
    bytes.resize(file.position + length);
  }
  bytes.replace(file.position, length, data, length);
  file.position += length;
  if (file.seenSize < file.position) file.seenSize = file.position;
  return 0;
}

int HostRead(HostHandle handle, char* data, std::size_t capacity, std::size_t& got) {
  int way = 0;
  if (const int failed = Enter("HostRead", PathOf(handle), way)) return failed;
  // A capacity of 1 is not halved, since a read of 0 bytes would look like the end of the file.
  if (way == kShortRead && capacity > 1) capacity /= 2;
  OpenFile& file = *Open.at(handle);
  const std::string& bytes = file.name.file->bytes;
  got = file.position < bytes.size() ? bytes.size() - file.position : 0;
  if (got > capacity) got = capacity;
  std::memcpy(data, bytes.data() + file.position, got);
  file.position += got;
  return 0;
}

// When the call is made to fail, the handle stays open. Closing a file's handle leaves its pin
// usable, as the pin holds the open file too.
int CloseHostFile(HostHandle handle) {
  if (const int failed = Enter("CloseHostFile", PathOf(handle))) return failed;
  Open.erase(handle);
  return 0;
}

int IdentifyHostFile(HostHandle handle, FileIdentity& identity) {
  if (const int failed = Enter("IdentifyHostFile", PathOf(handle))) return failed;
  // Refuses the look at a pinned handle and leaves other handles alone, so a test can fail that
  // step without counting calls.
  if (World.pinLookRefused != 0 && Pins.count(handle) == 1) {
    return CodeFromHostError(static_cast<unsigned long>(World.pinLookRefused));
  }
  const OpenFile& file = *Open.at(handle);
  identity.volume = file.name.volume;
  identity.index = file.name.index;
  // After a cut from 100 bytes to 40 by someone else, a stale handle still reports 100 here, while
  // IdentifyHostName reports 40.
  identity.size = file.name.stale ? file.seenSize : file.name.file->bytes.size();
  // The names that still lead to the file under this identity.
  identity.links = 0;
  for (const auto& [other, leads] : World.names) {
    if (leads.file == file.name.file && leads.index == file.name.index) ++identity.links;
  }
  // Some filesystems keep a removed file under another name while it is open, so its link count
  // does not fall to 0.
  if (identity.links == 0 && World.keepsRemovedOpen) identity.links = 1;
  identity.regular = file.name.file->regular;
  return 0;
}

int IdentifyHostName(const char* name, FileIdentity& identity) {
  if (const int failed = Enter("IdentifyHostName", name)) return failed;
  const auto found = World.names.find(name);
  if (found == World.names.end()) return CodeFromHostError(kNoSuchFile);
  const FakeName& leads = found->second;
  identity.volume = leads.volume;
  identity.index = leads.index;
  identity.size = leads.file->bytes.size();
  identity.links = 0;
  for (const auto& [other, also] : World.names) {
    if (also.file == leads.file && also.index == leads.index) ++identity.links;
  }
  identity.regular = leads.file->regular;
  return 0;
}

int PinHostFile(HostHandle handle, const char* /*name*/, HostHandle& pin) {
  if (const int failed = Enter("PinHostFile", PathOf(handle))) return failed;
  // A duplicate: one open file, two handles.
  pin = NextHandle++;
  Open[pin] = Open.at(handle);
  Pins[pin] = true;
  return 0;
}

int IdentifyHostFileSystem(HostHandle handle, FileSystemKind& kind) {
  if (const int failed = Enter("IdentifyHostFileSystem", PathOf(handle))) return failed;
  kind = Open.at(handle)->name.stale ? FileSystemKind::kFuse : FileSystemKind::kOther;
  return 0;
}

// No kind of the fake's is one to reserve room on.
int ReserveHostFile(HostHandle handle, std::uint64_t /*length*/) {
  return Enter("ReserveHostFile", PathOf(handle));
}

int ReopenHostFile(HostHandle handle, bool direct, HostHandle& reader) {
  if (const int failed = Enter("ReopenHostFile", PathOf(handle))) return failed;
  // Refuses direct reopening alone, so a caller can fall back to an ordinary one; reopenRefused
  // stops both.
  if (direct && World.directRefused != 0) {
    return CodeFromHostError(static_cast<unsigned long>(World.directRefused));
  }
  if (World.reopenRefused != 0) {
    return CodeFromHostError(static_cast<unsigned long>(World.reopenRefused));
  }
  // The file as it is, past whatever a stale view's kernel keeps, but
  // where the kernel ends reads at the size it keeps.
  const OpenFile& from = *Open.at(handle);
  FakeName name = from.name;
  const bool capped = name.stale && World.readsEndAtKeptSize;
  // The reader starts at position 0 and reports the real size, even if the handle it came from is
  // stale.
  name.stale = false;
  reader = Opened(name, from.path);
  if (capped) Open.at(reader)->readsEnd = from.seenSize;
  return 0;
}

int DropHostFileCache(HostHandle handle) {
  return Enter("DropHostFileCache", PathOf(handle));
}

int ReadHostFileAt(HostHandle handle, std::uint64_t offset, char* data,
                   std::size_t capacity, std::size_t& got) {
  if (const int failed =
          Enter("ReadHostFileAt", PathOf(handle) + "@" + std::to_string(offset))) {
    return failed;
  }
  const OpenFile& file = *Open.at(handle);
  const std::string& bytes = file.name.file->bytes;
  const std::uint64_t end = std::min<std::uint64_t>(bytes.size(), file.readsEnd);
  // With 100 bytes and reads ending at 60, offset 50 gives at most 10 bytes and offset 60 gives
  // none. The handle's position is neither used nor moved.
  got = offset < end ? end - offset : 0;
  if (got > capacity) got = capacity;
  std::memcpy(data, bytes.data() + offset, got);
  return 0;
}

int RemoveFile(const char* name) {
  if (const int failed = Enter("RemoveFile", name)) return failed;
  return World.names.erase(name) == 1 ? 0 : CodeFromHostError(kNoSuchFile);
}

// The code alone may stand for several errors, so the kept failure must match it and have the
// number for a missing file. Ask before another failure is kept.
bool IsFileGone(int code) {
  const HostFailure last = LastHostFailure();
  return code != 0 && last.code == code && last.number == kNoSuchFile;
}
// Also keeps error 17 as a host failure, so calling it is not without effect.
int FileExistsCode() { return CodeFromHostError(kExists); }

int WriteStandardOutput(const char* text, std::size_t length) {
  World.output.append(text, length);
  return 0;
}

int WriteStandardError(const char* text, std::size_t length) {
  World.errors.append(text, length);
  // Runs when the program writes an error after it has already written to standard output.
  if (World.onStop != nullptr && !World.output.empty()) World.onStop();
  if (World.echo) static_cast<void>(::write(STDERR_FILENO, text, length));
  return 0;
}

int IgnoreWriteSignals() { return Enter("IgnoreWriteSignals"); }
int OpenStandardDescriptors() { return Enter("OpenStandardDescriptors"); }

bool ReadSystemRandom(void* out, std::size_t size) {
  if (Enter("ReadSystemRandom") != 0) return false;
  // Fixed bytes, so runs that draw on them can be repeated.
  std::memset(out, 0x5a, size);
  return true;
}

void ReadClocks(std::uint64_t& wall, std::uint64_t& steady) {
  wall = 1;
  steady = 2;
}

// Printable UTF-8, as a UTF-8 locale tells it, in every test.
void UseUserCharacterSet() {}

std::size_t PrintableCharacterAt(const unsigned char* data, std::size_t length) {
  return PrintableAt(data, length);
}

std::size_t DescribeHostError(unsigned long number, char* out, std::size_t capacity) {
  const std::string text = "fake error " + std::to_string(number);
  const std::size_t taken = text.size() < capacity ? text.size() : capacity;
  std::memcpy(out, text.data(), taken);
  return taken;
}

// The directory's lock.

int OpenDirectoryLock(DirectoryLock& lock) {
  // A directory without a lock is not a failure: the call returns 0 and says so in lock.none.
  if (const int failed = Enter("OpenDirectoryLock")) return failed;
  lock.handle = World.lockHandle;
  lock.none = World.noLockAtOpen;
  return 0;
}

int TryDirectoryLock(DirectoryLock& lock, bool& taken) {
  if (const int failed = Enter("TryDirectoryLock")) return failed;
  lock.none = World.noLockAtTry;
  taken = !World.noLockAtTry && !World.heldByAnother;
  return 0;
}

// Returns at once; a test learns from World.waited that the run would have waited.
int WaitDirectoryLock(DirectoryLock& lock) {
  if (const int failed = Enter("WaitDirectoryLock")) return failed;
  World.waited = true;
  lock.none = World.noLockAtWait;
  return 0;
}

int LeaveDirectoryLock(DirectoryLock& /*lock*/) {
  World.left = true;
  return 0;
}

int RefuseLockWait() { return KeepHostFailure(35, 35); }

bool IdentifyDirectoryLock(const DirectoryLock& /*lock*/, LockedFile& numbers,
                           FileIdentity& identity, bool& confirmed) {
  numbers = World.numbers;
  identity = World.identity;
  confirmed = World.numbersConfirmed;
  return World.searchOffered;
}

long HostPid() { return World.self; }

long HostParentPid() {
  const FakeProcess* const self = Process(0);
  return self != nullptr ? self->parent : 0;
}

ProcView LookAtProc() { return World.proc; }

bool InNestedPidNamespace() { return World.nested; }

// False means the descriptors could not be listed. Stopping early because EACH returned true still
// returns true.
bool ForEachDescriptor(long pid, bool (*each)(int number, void* context), void* context) {
  const FakeProcess* const process = Process(pid);
  if (process == nullptr || !process->readable) return false;
  for (const FakeDescriptor& descriptor : process->descriptors) {
    if (each(descriptor.number, context)) break;
  }
  return true;
}

bool ReadDescriptorInfo(long pid, int number, char* text, std::size_t capacity) {
  const FakeDescriptor* const descriptor = Descriptor(pid, number);
  return descriptor != nullptr && Copy(descriptor->info, text, capacity);
}

bool IdentifyDescriptor(long pid, int number, FileIdentity& identity) {
  const FakeDescriptor* const descriptor = Descriptor(pid, number);
  if (descriptor == nullptr || !descriptor->identifiable) return false;
  identity = descriptor->identity;
  return true;
}

// Does not look at readable, as on Linux another user's stat can be read while its descriptors
// cannot.
bool ReadProcessStat(long pid, char* text, std::size_t capacity) {
  const FakeProcess* const process = Process(pid);
  if (process == nullptr) return false;
  // A name that holds ") (", as a process may call itself.
  const std::string stat = std::to_string(process->pid) + " (sh) (x) S " +
                           std::to_string(process->parent) + " 1 1 0 -1 4194560";
  return Copy(stat, text, capacity);
}

// EACH returns true to stop, as in ForEachDescriptor.
void ForEachLockLine(bool (*each)(const char* line, void* context), void* context) {
  for (const std::string& line : World.lockList) {
    if (each(line.c_str(), context)) return;
  }
}
