#include "cases/arc_list.h"

#include <algorithm>
#include <cstddef>

#include "cases/case_file.h"
#include "cpu/vector_unit.h"
#include "files/error_stop.h"
#include "files/file_names.h"
#include "files/text_file.h"
#include "guard/staged_file.h"
#include "random/random.h"
#include "rows/arc_format.h"
#include "rows/arc_row_text.h"
#include "rows/commit_slack.h"

namespace {

TextFile ScratchFile;
// The one room both files' text is built in: the scratch file's while it
// is staged, then, while it is read back (which needs none), the case
// file's, whose blocks are built of the bytes read straight into it.
TextBuffer ArcListText;

// The row writer for rows 1 .. lastVertex: the widest that takes them of
// the one level VectorUnitLevel finds at its first call and keeps for the
// run.
const ArcRowWriter& RunRowWriter(std::int32_t lastVertex) {
  return ArcRowsFor(VectorUnitLevel(), lastVertex);
}

static_assert(kHeldBackSize <= kHeldBackMost, "the check reads what is held back");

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
  LendTextBuffer(ScratchFile, ArcListText);
  StartStagedCheck(ScratchFile);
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

// The count line, then the STAGED bytes less their last line end, straight
// into the case file's buffer, as arc_format.h lays the case file out.
// Each commit leaves room in the buffer, so every read has somewhere to go.
void CopyBack(std::int32_t arcCount, std::uint64_t staged) {
  LendTextBuffer(CaseFile, ArcListText);
  char* const countStart = TextCursor(CaseFile);
  char* const countEnd = PutCountLine(static_cast<std::uint32_t>(arcCount), countStart);
  const auto lastLineEnd =
      static_cast<std::size_t>(std::min<std::uint64_t>(staged, kHeldBackSize));
  std::uint64_t due = staged - lastLineEnd;
  // The file's whole length is known before any of it is written.
  ReserveCaseFile(static_cast<std::uint64_t>(countEnd - countStart) + due);
  CheckStep(CommitText(CaseFile, countEnd), kWriteCaseArcs);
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
    if (due == 0) CheckReadBack(ScratchFile, lastLineEnd);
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
  CheckStep(OpenInputFile(ScratchFile, kScratchName), kOpenScratchForReading);
  CheckReopenedStagedFile(ScratchFile, staged);
  CopyBack(arcCount, staged);
  CheckStep(CloseInputFile(ScratchFile), kCloseReadScratch);
  CheckStep(RemoveFile(kScratchName), kDeleteScratch);
}
