#include "guard/finished_cases.h"

#include <cstring>

#include "files/error_stop.h"
#include "files/file_names.h"
#include "guard/watched_bytes.h"

namespace {

// A case file of this run: the one being written, then, once closed, held
// open until the run is done, so that no other file can take its identity
// meanwhile: an identity that matches one of these is that very file.
struct CaseRecord {
  FilePin pin;
  FileIdentity identity;
  std::uint64_t size;  // as it was closed: every byte handed over
  // Where the kernel may keep the size of its own (FUSE): the bytes as
  // they were handed over, to be read back past every cache, and a read
  // handle on the file taken at its creation, for when no other can be
  // had by then (no /proc, or no read right left).
  // Its first block is hashed apart, for the looks between, which read no
  // more (as views need: an earlier file emptied through a later name shows
  // there); the whole is read back once, at the last look.
  bool stale;
  ByteHash written;
  ByteHash head;
  std::uint64_t headSeen;  // bytes of the first block hashed so far
  bool hasReader;
  HostHandle reader;
  char name[kCaseNameSize];
};
// A run writes at most eight cases (vok4.in to vok11.in).
constexpr int kMaxCases = 16;
CaseRecord Records[kMaxCases];
// Records[FinishedCount] is the file being written, if any.
int FinishedCount = 0;
// Whether the file being written is watched (WatchCaseFile): a regular
// file, held once it is closed.
bool Watching = false;

// Where a finished file's bytes are read back to: whole aligned blocks,
// as reads that skip the kernel's pages take them. The first block is the
// one the looks between read.
constexpr std::size_t kReadBackSize = std::size_t{64} * 1024;
alignas(4096) char ReadBackBlock[kReadBackSize];

// How much of a finished file a look reads back: its first block, or all.
enum class Reading { kFirstBlock, kWhole };

// What a stale record's file hands over: all of it to the whole's hash,
// its first block to the head's too.
void SeeWritten(void* context, const char* data, std::size_t size) {
  CaseRecord& record = *static_cast<CaseRecord*>(context);
  AddToByteHash(record.written, data, size);
  if (record.headSeen >= kReadBackSize) return;
  const std::size_t left = kReadBackSize - static_cast<std::size_t>(record.headSeen);
  const std::size_t taken = size < left ? size : left;
  AddToByteHash(record.head, data, taken);
  record.headSeen += taken;
}

// What a look at a finished case file finds. kReplaced: its name no
// longer leads to it (another file stands there, a link, a directory, or
// nothing), or it has no name left at all.
enum class Finding { kAsClosed, kEmptied, kChanged, kReplaced };

// The three ways to read a finished file past every cache, in the order
// they are tried: a handle of its own that skips the kernel's pages, one
// that reads them once they are dropped, the handle kept from the file's
// creation.
enum class ReadWay { kDirect, kDropped, kKept };

// The words for a finished file that its name no longer leads to.
const char kReplacedSince[] =
    ", which this run has written, has been replaced or removed since by another "
    "program: "
    "what stands under the name ";
const char kNotWritten[] = " now is not what this run wrote";

// Reads RECORD's file back through WAY, whole or its first block, and
// hashes it; false where that way cannot be had or fails, which leaves the
// judgement to another.
bool ReadBack(const CaseRecord& record, ReadWay way, Reading reading, Finding& finding) {
  HostHandle reader = 0;
  bool own = true;
  if (way == ReadWay::kKept) {
    if (!record.hasReader) return false;
    reader = record.reader;
    own = false;
  } else if (ReopenHostFile(record.pin.handle, way == ReadWay::kDirect, reader) != 0) {
    return false;
  }
  bool read = DropHostFileCache(reader) == 0;
  ByteHash hash{};
  StartRunHash(hash);
  std::uint64_t total = 0;
  bool zeros = true;
  // A file that has grown is read only a block past its length; of the
  // first block no more than it holds.
  const bool whole = reading == Reading::kWhole;
  const std::uint64_t wanted = whole ? record.size : record.headSeen;
  while (read && (whole ? total <= wanted : total < wanted)) {
    std::size_t got = 0;
    if (ReadHostFileAt(reader, total, ReadBackBlock, sizeof ReadBackBlock, got) != 0) {
      read = false;
      break;
    }
    if (got == 0) break;
    AddToByteHash(hash, ReadBackBlock, got);
    for (std::size_t i = 0; i < got && zeros; ++i) zeros = ReadBackBlock[i] == '\0';
    total += got;
  }
  // Nothing was written through it, so a failed close loses nothing.
  if (own) static_cast<void>(CloseHostFile(reader));
  if (!read) return false;
  if (total == wanted && SameByteHash(hash, whole ? record.written : record.head)) {
    finding = Finding::kAsClosed;
  } else {
    // Read past a kernel that still thinks the file long, an emptied file
    // gives nothing, or zeros where it keeps the size.
    finding = zeros ? Finding::kEmptied : Finding::kChanged;
  }
  return true;
}

// Whether a finished case file is as it was closed: still under its name
// (what a reader opens), with a name at all (a FUSE daemon may keep a
// removed file open, and its descriptor then still shows one), as long,
// asked of the filesystem afresh, and where the kernel may keep a size of
// its own (a FUSE view with a writeback cache keeps it even against a
// forced-sync stat), every byte read back past every cache the same.
// Emptied when nothing of it is left.
Finding LookAtFinished(const CaseRecord& record, std::uint32_t location,
                       Reading reading) {
  FileIdentity now{};
  CheckStepNamed(IdentifyPin(record.pin, now), location, "looking again at ",
                 record.name);
  if (now.links == 0) return Finding::kReplaced;
  FileIdentity named{};
  const int lookedUp = IdentifyHostName(record.name, named);
  if (lookedUp != 0 && lookedUp == FileGoneCode()) return Finding::kReplaced;
  CheckStepNamed(lookedUp, location, "looking again at ", record.name);
  if (!SameFile(named, record.identity)) return Finding::kReplaced;
  if (now.size == 0) return Finding::kEmptied;
  if (now.size != record.size) return Finding::kChanged;
  if (!record.stale) return Finding::kAsClosed;
  Finding finding = Finding::kAsClosed;
  for (const ReadWay way : {ReadWay::kDirect, ReadWay::kDropped, ReadWay::kKept}) {
    if (ReadBack(record, way, reading, finding)) return finding;
  }
  // No way to read it back: its size, which matched, is all there is.
  return Finding::kAsClosed;
}

void RefuseFinishedCase(const FileIdentity& opened, const char* name) {
  // Only regular files are held, so a FIFO or device, which is written
  // twice under two names as `>` would write it, never matches one.
  const char* const why =
      ", which this run has written, under another name (a link): the run would write "
      "over it";
  for (int k = 0; k < FinishedCount; ++k) {
    if (!SameFile(opened, Records[k].identity)) continue;
    ExplainStop({"creating ", name, ": it is ", Records[k].name, why});
    ErrorStop(FileExistsCode(), kCreateCaseFile);
  }
}

void WatchCaseFile(TextFile& file, const char* name, const FileIdentity& opened,
                   bool stale) {
  // A FIFO is not held: its reader must see its end when its case does.
  Watching = opened.regular && FinishedCount < kMaxCases;
  if (!Watching) return;
  CaseRecord& record = Records[FinishedCount];
  std::strncpy(record.name, name, kCaseNameSize - 1);
  record.name[kCaseNameSize - 1] = '\0';
  record.stale = stale;
  record.hasReader = false;
  record.headSeen = 0;
  if (!stale) return;
  StartRunHash(record.written);
  StartRunHash(record.head);
  WatchTextFile(file, TextWatch{SeeWritten, &record});
  // A read handle while one can still be had by name. The name may lead
  // elsewhere by now, or to a link, which is not followed: only the very
  // file is kept, and none where it cannot be had.
  HostHandle reader = 0;
  if (OpenHostFile(name, reader) != 0) return;
  FileIdentity read{};
  if (IdentifyHostFile(reader, read) == 0 && read.regular && SameFile(read, opened)) {
    record.reader = reader;
    record.hasReader = true;
    return;
  }
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(CloseHostFile(reader));
}

}  // namespace

// Emptying a later name that is a view of a finished file shows, as every
// finished file holds at least its count line; so does writing it, as no
// two cases begin alike. The size is asked of the file system afresh,
// never from a cache that a view may keep.
namespace {

void LookAtEveryFinished(const char* doing, const char* name, std::uint32_t location,
                         bool emptied, Reading reading) {
  const char* const viewed =
      ", which this run has written, under another name (a view of it): emptying ";
  const char* const changed =
      ", which this run has written, has changed since: another name of it was written, "
      "or another program wrote it";
  for (int k = 0; k < FinishedCount; ++k) {
    const Finding finding = LookAtFinished(Records[k], location, reading);
    if (finding == Finding::kAsClosed) continue;
    if (finding == Finding::kReplaced) {
      ExplainStop({doing, name, ": ", Records[k].name, kReplacedSince, Records[k].name,
                   kNotWritten});
    } else if (emptied && finding == Finding::kEmptied) {
      ExplainStop({doing, name, ": it is ", Records[k].name, viewed, name, " emptied ",
                   Records[k].name});
    } else {
      ExplainStop({doing, name, ": ", Records[k].name, changed});
    }
    ErrorStop(FileExistsCode(), location);
  }
}

}  // namespace

void CheckFinishedCases(const char* doing, const char* name, std::uint32_t location,
                        bool emptied) {
  LookAtEveryFinished(doing, name, location, emptied, Reading::kFirstBlock);
}

void LookLastAtFinishedCases(const char* name) {
  LookAtEveryFinished("closing ", name, kCloseCaseFile, false, Reading::kWhole);
}

FileSystemKind StartCaseFile(TextFile& file, const char* name) {
  FileIdentity opened{};
  CheckStep(IdentifyFile(file, opened), kCreateCaseFile);
  FileSystemKind kind = FileSystemKind::kOther;
  CheckStep(IdentifyFileSystem(file, kind), kCreateCaseFile);
  // Whether the kernel may keep the size of the file of its own.
  const bool stale = FileMayBeStale(kind);
  RefuseFinishedCase(opened, name);
  // A regular file found empty is left as it is: on ext4 truncating it
  // would still arm a flush of the whole file at its close. A size the
  // kernel may keep of its own (FUSE) proves nothing: the truncation goes
  // to the filesystem, and shows an earlier file under another name.
  const bool emptying = !opened.regular || opened.size != 0 || stale;
  // A finished file found changed before the emptying was changed by
  // another program; one found emptied only after it is a view of this
  // name.
  if (emptying) {
    CheckFinishedCases("creating ", name, kCreateCaseFile, false);
    CheckStep(EmptyOutputFile(file), kCreateCaseFile);
  }
  // From here a stop leaves this file behind unfinished, and says so; a
  // FIFO or device is no file a reader finds left behind.
  if (opened.regular) WritingCaseFile(&file);
  CheckFinishedCases("creating ", name, kCreateCaseFile, emptying);
  WatchCaseFile(file, name, opened, stale);
  return kind;
}
void HoldFinishedCase(const TextFile& file) {
  if (!Watching) return;
  CaseRecord& record = Records[FinishedCount];
  CheckStep(IdentifyFile(file, record.identity), kCloseCaseFile);
  CheckStep(PinFile(file, record.name, record.pin), kCloseCaseFile);
}

void KeepFinishedCase(const TextFile& file) {
  if (!Watching) return;
  Watching = false;
  // Every byte went through the buffer, from an empty file on.
  CaseRecord& record = Records[FinishedCount];
  record.size = file.handedOver;
  ++FinishedCount;
  // Written at the file's end, a file another program cut or emptied
  // meanwhile stays short; one it wrote to is longer, and on FUSE its
  // bytes differ. One whose name was taken from it (moved away, removed,
  // put under another file, or a link to tmp.tmp, which the scratch file's
  // creation removes) took the run's bytes where no reader finds them.
  const Finding finding = LookAtFinished(record, kCloseCaseFile, Reading::kFirstBlock);
  if (finding == Finding::kAsClosed) return;
  if (finding == Finding::kReplaced) {
    const char* const lost =
        ": it lost its name while this run wrote it: another program, or the creation of "
        "tmp.tmp that it led to, replaced or removed it, and what stands under the name ";
    ExplainStop({"closing ", record.name, lost, record.name, kNotWritten});
  } else {
    ExplainStop(
        {"closing ", record.name,
         ": another program cut, emptied, lengthened or rewrote it while this run "
         "wrote it"});
  }
  ErrorStop(FileExistsCode(), kCloseCaseFile);
}

void ReleaseFinishedCases() {
  for (; FinishedCount > 0; --FinishedCount) {
    CaseRecord& record = Records[FinishedCount - 1];
    CheckStep(ReleasePin(record.pin), kCloseCaseFile);
    // Nothing was written through it, so a failed close loses nothing.
    if (record.hasReader) static_cast<void>(CloseHostFile(record.reader));
  }
}
