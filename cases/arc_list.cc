#include "cases/arc_list.h"

#include <algorithm>
#include <cstddef>

#include "cases/case_file.h"
#include "cases/unit_paths.h"
#include "files/error_stop.h"
#include "files/text_file.h"
#include "hash/byte_hash.h"
#include "random/random.h"
#include "rows/arc_format.h"
#include "rows/arc_row_text.h"
#include "rows/commit_slack.h"

namespace {

TextFile ScratchFile;
// A hold on the file this call created, from its creation until the file
// read back has been checked against it: while it lasts, no other file can
// be given the staged file's identity.
FilePin StagedPin;
// Hashes of the bytes staged, as they were handed over, and of the bytes
// read back, both under this run's seed.
ByteHash StagedHash;
ByteHash ReadBackHash;

const char kScratchName[] = "tmp.tmp";

// The accepted TO vertices of the row being asked pair by pair. Static,
// like the file buffers: on the stack it would end a run under a small
// stack limit.
std::uint16_t AcceptedRow[kMaxVertex];

static_assert(kCountLineShare == kLongestCountLine, "the count line is its share");

// The highest vertex the rows run to: the planted pair takes the top two.
std::int32_t LastRowVertex(std::uint16_t vertexCount, bool plantPair) {
  return static_cast<std::uint16_t>(plantPair ? vertexCount - 2 : vertexCount);
}

// Creates the scratch file and stages the planted pair, if any.
void BeginArcList(std::uint16_t vertexCount, bool plantPair) {
  CheckStep(CreateFreshTextFile(ScratchFile, kScratchName), kCreateScratch);
  const int pinned = PinFile(ScratchFile, kScratchName, StagedPin);
  CheckStep(pinned, pinned == kFileChangedCode ? kCheckScratch : kCreateScratch);
  HashTextFile(ScratchFile, StagedHash, RunHashPath(), RunHashSeed());
  if (plantPair) {
    const auto below = static_cast<std::uint16_t>(vertexCount - 1);
    PrepareRowText(std::min(below, vertexCount), std::max(below, vertexCount));
    StageRowList(ScratchFile, below, &vertexCount, 1);
    StageRowList(ScratchFile, vertexCount, &below, 1);
  }
}

// The row from FROM, put to the rule pair by pair: every TO but FROM
// itself, which takes no arc and no question. Returns how many it accepted.
std::int32_t AskRow(ArcRule rule, std::int32_t from, std::int32_t lastVertex,
                    std::uint16_t* accepted) {
  std::uint16_t* next = accepted;
  for (std::int32_t to = 1; to <= lastVertex; ++to) {
    if (to == from) continue;
    // Stored every time, kept only when accepted: no branch on a coin flip.
    *next = static_cast<std::uint16_t>(to);
    next += static_cast<std::ptrdiff_t>(
        rule(static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to)));
  }
  return static_cast<std::int32_t>(next - accepted);
}

// Stops the run unless the scratch file now under the name is the regular
// file this call staged and just as long, then hashes what is read from it.
void VerifyStagedFile(std::uint64_t staged) {
  CheckStep(OpenInputFile(ScratchFile, kScratchName), kOpenScratchForReading);
  FileIdentity reopened{};
  CheckStep(IdentifyFile(ScratchFile, reopened), kOpenScratchForReading);
  FileIdentity stagedFile{};
  CheckStep(IdentifyPin(StagedPin, stagedFile), kCheckScratch);
  // Whatever else shares the directory may have put a file, a FIFO or a
  // link of its own under the name, or cut this one short.
  if (!reopened.regular || !SameFile(reopened, stagedFile) || reopened.size != staged) {
    ErrorStop(kFileChangedCode, kCheckScratch);
  }
  // The descriptor just checked holds the file from here on.
  CheckStep(ReleasePin(StagedPin), kCheckScratch);
  // The right file may still hold the wrong bytes: one that a neighbour
  // truncated and wrote into while it was being staged grows back to the
  // staged length around a hole. So the bytes read back are hashed too.
  HashTextFile(ScratchFile, ReadBackHash, RunHashPath(), RunHashSeed());
}

// Reads the staged line end that is held back, then stops the run unless
// the bytes read back are the bytes staged.
void CheckReadBack(std::size_t lineEnd) {
  char end[kHeldBackSize];
  for (std::size_t have = 0; have < lineEnd;) {
    std::size_t got = 0;
    CheckStep(ReadText(ScratchFile, end + have, lineEnd - have, got), kReadScratch);
    if (got == 0) ErrorStop(kFileChangedCode, kCheckScratch);
    have += got;
  }
  if (!SameByteHash(StagedHash, ReadBackHash)) ErrorStop(kFileChangedCode, kCheckScratch);
}

// The count line, then the STAGED bytes less their last line end, straight
// into the case file's buffer, as arc_format.h lays the case file out.
// Each commit leaves room in the buffer, so every read has somewhere to go.
void CopyBack(std::int32_t arcCount, std::uint64_t staged) {
  char* const countEnd =
      PutCountLine(static_cast<std::uint32_t>(arcCount), TextCursor(CaseFile));
  CheckStep(CommitText(CaseFile, countEnd), kWriteCaseArcs);
  const auto lastLineEnd =
      static_cast<std::size_t>(std::min<std::uint64_t>(staged, kHeldBackSize));
  std::uint64_t due = staged - lastLineEnd;
  for (;;) {
    char* const place = TextCursor(CaseFile);
    const auto room =
        static_cast<std::size_t>(std::min<std::uint64_t>(TextRoom(CaseFile), due));
    std::size_t got = 0;
    if (room > 0) {
      CheckStep(ReadText(ScratchFile, place, room, got), kReadScratch);
      if (got == 0) ErrorStop(kFileChangedCode, kCheckScratch);
      due -= got;
    }
    // The last piece is held back until every staged byte has been read
    // and found to be what was staged.
    if (due == 0) CheckReadBack(lastLineEnd);
    CheckStep(CommitText(CaseFile, place + got), kWriteCaseArcs);
    if (due == 0) return;
  }
}

}  // namespace

void WriteArcList(std::uint16_t vertexCount, bool plantPair, ArcRule rule) {
  WriteArcListWith(RunRowWriter(LastRowVertex(vertexCount, plantPair)), vertexCount,
                   plantPair, rule);
}

void WriteArcListWith(const ArcRowWriter& rows, std::uint16_t vertexCount, bool plantPair,
                      ArcRule rule) {
  const std::int32_t lastVertex = LastRowVertex(vertexCount, plantPair);
  BeginArcList(vertexCount, plantPair);
  std::int32_t arcCount = plantPair ? 2 : 0;
  // Threshold 0 accepts nothing: it is asked pair by pair, as any rule.
  const int threshold = RandomThresholdOf(rule);
  if (threshold > 0) {
    arcCount += rows.stage(ScratchFile,
                           RandomDrawBound(100, static_cast<std::uint16_t>(threshold)),
                           lastVertex);
  } else {
    // A row is asked whole before any of it is staged, so that no store
    // to a file buffer sits between two questions.
    PrepareRowText(1, lastVertex);
    for (std::int32_t from = 1; from <= lastVertex; ++from) {
      const std::int32_t count = AskRow(rule, from, lastVertex, AcceptedRow);
      StageRowList(ScratchFile, from, AcceptedRow, count);
      arcCount += count;
    }
  }

  CheckStep(CloseOutputFile(ScratchFile), kCloseWrittenScratch);
  const std::uint64_t staged = ScratchFile.handedOver;
  VerifyStagedFile(staged);
  CopyBack(arcCount, staged);
  CheckStep(CloseInputFile(ScratchFile), kCloseReadScratch);
  CheckStep(RemoveFile(kScratchName), kDeleteScratch);
}
