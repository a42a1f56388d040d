#include "cases/case_file.h"

#include <cstring>

#include "files/error_stop.h"
#include "files/file_names.h"
#include "guard/finished_cases.h"
#include "rows/decimal.h"

TextFile CaseFile;

namespace {

// The name of the case file being written.
char Name[kCaseNameSize] = "vok";

// The kind of filesystem the case file being written is on.
FileSystemKind CaseFileSystem = FileSystemKind::kOther;

}  // namespace

void OpenCaseFile(std::uint8_t caseNumber) {
  std::size_t length = 3;
  length += FormatDecimal(caseNumber, Name + length);
  std::memcpy(Name + length, ".in", 4);  // with its terminating NUL
  // A failed step on the file names it in its words.
  NameCaseFile(Name);
  // Opened as it is, and emptied only once it is known to be no file that
  // this run has finished: `ln -s vok9.in vok10.in` must not cost vok9.in
  // its bytes.
  CheckStep(OpenOutputFile(CaseFile, Name), kCreateCaseFile);
  FileIdentity opened{};
  CheckStep(IdentifyFile(CaseFile, opened), kCreateCaseFile);
  CheckStep(IdentifyFileSystem(CaseFile, CaseFileSystem), kCreateCaseFile);
  // Whether the kernel may keep the size of the file of its own.
  const bool stale = FileMayBeStale(CaseFileSystem);
  RefuseFinishedCase(opened, Name);
  // A regular file found empty is left as it is: on ext4 truncating it
  // would still arm a flush of the whole file at its close. A size the
  // kernel may keep of its own (FUSE) proves nothing: the truncation goes
  // to the filesystem, and shows an earlier file under another name.
  const bool emptying = !opened.regular || opened.size != 0 || stale;
  // A finished file found changed before the emptying was changed by
  // another program; one found emptied only after it is a view of this
  // name.
  if (emptying) {
    CheckFinishedCases("creating ", Name, kCreateCaseFile, false);
    CheckStep(EmptyOutputFile(CaseFile), kCreateCaseFile);
  }
  // From here a stop leaves this file behind unfinished, and says so; a
  // FIFO or device is no file a reader finds left behind.
  if (opened.regular) WritingCaseFile(&CaseFile);
  CheckFinishedCases("creating ", Name, kCreateCaseFile, emptying);
  WatchCaseFile(CaseFile, Name, opened, stale);
}

void ReserveCaseFile(std::uint64_t length) {
  // A refusal (no room, or a file that takes none: a FIFO) loses nothing:
  // the write that then fails says so, at its own step.
  static_cast<void>(ReserveTextFile(CaseFile, CaseFileSystem, length));
}

void CloseCaseFile() {
  // A case file can lose its last name while it is written: vok9.in a
  // link to tmp.tmp, which the scratch file's creation removes. Its bytes
  // then went to a file nobody can read: that is no case file written.
  FileIdentity identity{};
  CheckStep(IdentifyFile(CaseFile, identity), kCloseCaseFile);
  HoldFinishedCase(CaseFile, Name, identity);
  CheckStep(CloseOutputFile(CaseFile), kCloseCaseFile);
  // The first look at the closed file still finds it unfinished if it
  // was changed while it was written.
  KeepFinishedCase(CaseFile);
  WritingCaseFile(nullptr);
  if (identity.links == 0) ErrorStop(FileGoneCode(), kCloseCaseFile);
}

void ReleaseCaseFiles() {
  // The last case's file may be an earlier one's under another name too.
  CheckFinishedCases("closing ", Name, kCloseCaseFile, false);
  ReleaseFinishedCases();
}
