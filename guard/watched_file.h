// A file this run writes and later trusts: the scratch file it stages in,
// and each case file. One record for both, and one look.
//
//   HashWatchedFile(watched, file)
//       from now on every byte FILE hands over (or reads) is hashed into
//       the record, under this run's seed: the whole, and its first block
//       apart.
//   PinWatchedFile(watched, file)
//       a hold of the record's own on FILE (PinFile), so that while it
//       lasts no other file can take the file's identity; returns 0 or the
//       code of the failure.
//   LookAtWatched(watched, named, location, doing, reading)
//       what the record's file is like now, asked in this order:
//         - the file held has no name left (a FUSE daemon may keep a
//           removed file open, and its descriptor then still shows one):
//           kReplaced;
//         - its name leads elsewhere or nowhere: NAMED, the file its name
//           gave when reopened, or with NAMED null the file the name leads
//           to now, asked afresh through any link: kReplaced;
//         - its size, asked of the filesystem afresh: 0 is kEmptied,
//           another than the bytes handed over kChanged;
//         - where the size may be a cache's (STALE), its bytes read back
//           past every cache and hashed, by the first way that can be had
//           (a reopen that skips the kernel's pages, one after they are
//           dropped, the read handle kept): READING says the first block
//           or the whole; zeros or nothing are kEmptied, other bytes
//           kChanged. Where no way can be had the size alone judges.
//       A look that cannot be made stops the run at LOCATION, its words
//       DOING and the file's name. NOTHINGLEFT, where given, says whether
//       the file was seen to hold nothing at all (its size, or a read back
//       that gave nothing), not merely zeros.
#ifndef VOKGEN_GUARD_WATCHED_FILE_H_
#define VOKGEN_GUARD_WATCHED_FILE_H_

#include <cstdint>

#include "files/text_file.h"
#include "hash/byte_hash.h"

struct WatchedFile {
  ByteHash written;
  ByteHash head;  // of its first block alone
  const char* name;
  FilePin pin;
  std::uint64_t size;      // every byte handed over, once it was closed
  std::uint64_t headSeen;  // bytes of the first block hashed so far
  // A read handle on the file taken at its creation, for when no other can
  // be had by then (no /proc, or no read right left).
  HostHandle reader;
  FileIdentity identity;  // which file it is, once known
  // Its size may be a cache's (FUSE): its bytes are read back.
  bool stale;
  bool hasReader;
};

enum class Finding { kAsWritten, kEmptied, kChanged, kReplaced };

enum class Reading { kFirstBlock, kWhole };

void HashWatchedFile(WatchedFile& watched, TextFile& file);
int PinWatchedFile(WatchedFile& watched, const TextFile& file);
Finding LookAtWatched(const WatchedFile& watched, const FileIdentity* named,
                      std::uint32_t location, const char* doing, Reading reading,
                      bool* nothingLeft = nullptr);

#endif  // VOKGEN_GUARD_WATCHED_FILE_H_
