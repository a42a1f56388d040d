#include "guard/finished_cases.h"

#include <cstring>

#include "files/error_stop.h"
#include "files/file_names.h"
#include "guard/watched_file.h"

namespace {

// A case file of this run: the one being written, then, once closed, held
// open until the run is done, so that no other file can take its identity
// meanwhile: an identity that matches one of these is that very file.
struct CaseRecord {
  WatchedFile watched;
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

// The words for a finished file that its name no longer leads to.
const char kReplacedSince[] =
    ", which this run has written, has been replaced or removed since by another "
    "program: what stands under the name ";
const char kNotWritten[] = " now is not what this run wrote";

// Whether a finished case file is as it was closed, by its name as a
// reader opens it (watched_file.h).
Finding LookAtFinished(const CaseRecord& record, std::uint32_t location, Reading reading,
                       bool* nothingLeft = nullptr) {
  return LookAtWatched(record.watched, nullptr, location, "looking again at ", reading,
                       nothingLeft);
}

void RefuseFinishedCase(const FileIdentity& opened, const char* name) {
  // Only regular files are held, so a FIFO or device, which is written
  // twice under two names as `>` would write it, never matches one.
  const char* const why =
      ", which this run has written, under another name (a link): the run would write "
      "over it";
  for (int k = 0; k < FinishedCount; ++k) {
    if (!SameFile(opened, Records[k].watched.identity)) continue;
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
  WatchedFile& watched = record.watched;
  watched.name = record.name;
  watched.stale = stale;
  watched.hasReader = false;
  if (!stale) return;
  HashWatchedFile(watched, file);
  // A read handle while one can still be had by name. The name may lead
  // elsewhere by now, or to a link, which is not followed: only the very
  // file is kept, and none where it cannot be had.
  HostHandle reader = 0;
  if (OpenHostFile(name, reader) != 0) return;
  FileIdentity read{};
  if (IdentifyHostFile(reader, read) == 0 && read.regular && SameFile(read, opened)) {
    watched.reader = reader;
    watched.hasReader = true;
    return;
  }
  // Nothing was written through it, so a failed close loses nothing.
  static_cast<void>(CloseHostFile(reader));
}

// Emptying a later name that is a view of a finished file shows, as every
// finished file holds at least its count line; so does writing it, as no
// two cases begin alike. The size is asked of the file system afresh,
// never from a cache that a view may keep.
void LookAtEveryFinished(const char* doing, const char* name, std::uint32_t location,
                         bool emptied, Reading reading) {
  const char* const viewed =
      ", which this run has written, under another name (a view of it): emptying ";
  const char* const changed =
      ", which this run has written, has changed since: another name of it was written, "
      "or another program wrote it";
  for (int k = 0; k < FinishedCount; ++k) {
    const Finding finding = LookAtFinished(Records[k], location, reading);
    if (finding == Finding::kAsWritten) continue;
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

void LookLastAtFinishedCases(const char* name) {
  LookAtEveryFinished("closing ", name, kCloseCaseFile, false, Reading::kWhole);
}

FileSystemKind StartCaseFile(TextFile& file, const char* name) {
  FileIdentity opened{};
  CheckStep(IdentifyFile(file, opened), kCreateCaseFile);
  // An empty file (made by the open, or found so) loses nothing to a stop
  // from here on, and one leaves it behind: the stop says so.
  if (opened.regular && opened.size == 0) WritingCaseFile(&file);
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
    LookAtEveryFinished("creating ", name, kCreateCaseFile, false, Reading::kFirstBlock);
    CheckStep(EmptyOutputFile(file), kCreateCaseFile);
  }
  // From here a stop leaves this file behind unfinished, and says so; a
  // FIFO or device is no file a reader finds left behind.
  if (opened.regular) WritingCaseFile(&file);
  LookAtEveryFinished("creating ", name, kCreateCaseFile, emptying, Reading::kFirstBlock);
  WatchCaseFile(file, name, opened, stale);
  return kind;
}
void HoldFinishedCase(const TextFile& file) {
  if (!Watching) return;
  WatchedFile& watched = Records[FinishedCount].watched;
  CheckStep(IdentifyFile(file, watched.identity), kCloseCaseFile);
  CheckStep(PinWatchedFile(watched, file), kCloseCaseFile);
}

void KeepFinishedCase(const TextFile& file) {
  if (!Watching) return;
  Watching = false;
  // Every byte went through the buffer, from an empty file on.
  CaseRecord& record = Records[FinishedCount];
  record.watched.size = file.handedOver;
  ++FinishedCount;
  // Written at the file's end, a file another program cut or emptied
  // meanwhile stays short; one it wrote to is longer, and on FUSE its
  // bytes differ. One whose name was taken from it (moved away, removed,
  // put under another file, or a link to tmp.tmp, which the scratch file's
  // creation removes) took the run's bytes where no reader finds them.
  bool nothingLeft = false;
  const Finding finding =
      LookAtFinished(record, kCloseCaseFile, Reading::kFirstBlock, &nothingLeft);
  if (finding == Finding::kAsWritten) return;
  if (finding == Finding::kReplaced) {
    const char* const lost =
        ": it lost its name while this run wrote it, to another program or to the "
        "scratch file's creation (it led to tmp.tmp): what stands under the name ";
    // The name leads to no file of the run's: none is left unfinished
    // under it, and nothing but a new run puts the file there.
    WritingCaseFile(nullptr);
    ExplainStop({"closing ", record.name, lost, record.name, kNotWritten,
                 " (once the cause is gone, running vokgen again restores it)"});
  } else {
    // Emptied for a reader only when nothing of it is left, not where a
    // kernel that keeps the size shows zeros around what came after.
    if (nothingLeft) CaseFileFoundEmpty();
    ExplainStop(
        {"closing ", record.name,
         ": another program cut, emptied, lengthened or rewrote it while this run "
         "wrote it"});
  }
  ErrorStop(FileExistsCode(), kCloseCaseFile);
}

void ReleaseFinishedCases() {
  for (; FinishedCount > 0; --FinishedCount) {
    WatchedFile& watched = Records[FinishedCount - 1].watched;
    CheckStep(ReleasePin(watched.pin), kCloseCaseFile);
    // Nothing was written through it, so a failed close loses nothing.
    if (watched.hasReader) static_cast<void>(CloseHostFile(watched.reader));
  }
}
