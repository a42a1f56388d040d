#include "guard/watched_file.h"

#include "files/error_stop.h"
#include "guard/watched_bytes.h"

namespace {

// Where a file's bytes are read back to: whole aligned blocks, as reads
// that skip the kernel's pages take them. The first block is the one the
// looks between the first and the last read.
constexpr std::size_t kReadBackSize = std::size_t{64} * 1024;
alignas(4096) char ReadBackBlock[kReadBackSize];

// What the watched file hands over: all of it to the whole's hash, its
// first block to the head's too.
void SeeWritten(void* context, const char* data, std::size_t size) {
  WatchedFile& watched = *static_cast<WatchedFile*>(context);
  AddToByteHash(watched.written, data, size);
  if (watched.headSeen >= kReadBackSize) return;
  const std::size_t left = kReadBackSize - static_cast<std::size_t>(watched.headSeen);
  const std::size_t taken = size < left ? size : left;
  AddToByteHash(watched.head, data, taken);
  watched.headSeen += taken;
}

// The three ways to read a file past every cache, in the order they are
// tried: a handle of its own that skips the kernel's pages, one that reads
// them once they are dropped, the handle kept from the file's creation.
enum class ReadWay { kDirect, kDropped, kKept };

// Reads WATCHED's file back through WAY, whole or its first block, and
// hashes it; false where that way cannot be had or fails, which leaves the
// judgement to another.
bool ReadBack(const WatchedFile& watched, ReadWay way, Reading reading, Finding& finding,
              bool& nothingLeft) {
  HostHandle reader = 0;
  bool own = true;
  if (way == ReadWay::kKept) {
    if (!watched.hasReader) return false;
    reader = watched.reader;
    own = false;
  } else if (ReopenHostFile(watched.pin.handle, way == ReadWay::kDirect, reader) != 0) {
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
  const std::uint64_t wanted = whole ? watched.size : watched.headSeen;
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
  nothingLeft = total == 0;
  if (total == wanted && SameByteHash(hash, whole ? watched.written : watched.head)) {
    finding = Finding::kAsWritten;
  } else {
    // Read past a kernel that still thinks the file long, an emptied file
    // gives nothing, or zeros where it keeps the size.
    finding = zeros ? Finding::kEmptied : Finding::kChanged;
  }
  return true;
}

}  // namespace

void HashWatchedFile(WatchedFile& watched, TextFile& file) {
  watched.headSeen = 0;
  StartRunHash(watched.written);
  StartRunHash(watched.head);
  WatchTextFile(file, TextWatch{SeeWritten, &watched});
}

int PinWatchedFile(WatchedFile& watched, const TextFile& file) {
  return PinFile(file, watched.name, watched.pin);
}

Finding LookAtWatched(const WatchedFile& watched, const FileIdentity* named,
                      std::uint32_t location, const char* doing, Reading reading,
                      bool* nothingLeft) {
  bool nothing = false;
  if (nothingLeft == nullptr) nothingLeft = &nothing;
  *nothingLeft = false;
  FileIdentity held{};
  CheckStepNamed(IdentifyPin(watched.pin, held), location, doing, watched.name);
  if (held.links == 0) return Finding::kReplaced;
  FileIdentity now{};
  if (named == nullptr) {
    const int lookedUp = IdentifyHostName(watched.name, now);
    if (IsFileGone(lookedUp)) return Finding::kReplaced;
    CheckStepNamed(lookedUp, location, doing, watched.name);
    named = &now;
  }
  // The held file, a regular one, is the one written: no other file, a
  // FIFO least of all, can be it while it is held.
  if (!SameFile(*named, held)) return Finding::kReplaced;
  if (held.size == 0 && watched.size != 0) {
    *nothingLeft = true;
    return Finding::kEmptied;
  }
  if (held.size != watched.size) return Finding::kChanged;
  if (!watched.stale) return Finding::kAsWritten;
  Finding finding = Finding::kAsWritten;
  for (const ReadWay way : {ReadWay::kDirect, ReadWay::kDropped, ReadWay::kKept}) {
    if (ReadBack(watched, way, reading, finding, *nothingLeft)) return finding;
  }
  // No way to read it back: its size, which matched, is all there is.
  return Finding::kAsWritten;
}
