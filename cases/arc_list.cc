#include "cases/arc_list.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "cases/case_file.h"
#include "cases/decimal.h"
#include "cases/error_stop.h"
#include "cases/text_file.h"

namespace {

TextFile ScratchFile;
// The file this call created, so that the one read back can be checked.
FileIdentity StagedFile;

const char kScratchName[] = "tmp.tmp";
constexpr std::size_t kLineEndSize = 2;

// The decimal text of a vertex number followed by CR LF, padded to a fixed
// size, so that an arc line is two fixed-size copies: the row's "from " and
// the pair's "to" CR LF.
struct VertexText {
  char text[8];
  std::size_t length;
};

constexpr std::size_t kMaxVertexDigits = 5;  // 65535
static_assert(kMaxVertexDigits + kLineEndSize <= sizeof VertexText::text,
              "a vertex text and its line end fit their slot");
constexpr std::size_t kLongestArcLine = 2 * kMaxVertexDigits + 1 + kLineEndSize;

// Pairs staged between two commits: their lines, and the fixed-size copy
// past the last of them, must fit the buffer's slack.
constexpr std::int32_t kRowChunk = 2048;
static_assert(kRowChunk * kLongestArcLine + sizeof VertexText::text <= kTextSlackSize,
              "a chunk of a row fits past the block");

// Indexed by vertex number; a call fills the slots it uses.
VertexText VertexTexts[kMaxVertex + 1];

void FillVertexTexts(std::int32_t lastVertex) {
  for (std::int32_t vertex = 1; vertex <= lastVertex; ++vertex) {
    VertexText& slot = VertexTexts[vertex];
    slot.length = FormatDecimal(static_cast<std::uint32_t>(vertex), slot.text);
    slot.text[slot.length++] = '\r';
    slot.text[slot.length++] = '\n';
  }
}

char* PutArcLine(std::uint16_t from, std::uint16_t to, char* place) {
  place += FormatDecimal(from, place);
  *place++ = ' ';
  place += FormatDecimal(to, place);
  *place++ = '\r';
  *place++ = '\n';
  return place;
}

}  // namespace

std::int32_t BeginArcList(std::uint16_t vertexCount, bool plantPair) {
  CheckStep(CreateFreshTextFile(ScratchFile, kScratchName), kCreateScratch);
  CheckStep(IdentifyFile(ScratchFile, StagedFile), kCreateScratch);
  if (plantPair) {
    // Two lines into an empty buffer, well within the slack.
    const auto below = static_cast<std::uint16_t>(vertexCount - 1);
    char* place = TextCursor(ScratchFile);
    place = PutArcLine(below, vertexCount, place);
    place = PutArcLine(vertexCount, below, place);
    CheckStep(CommitText(ScratchFile, place), kWriteScratchArcs);
    vertexCount = static_cast<std::uint16_t>(vertexCount - 2);
  }
  const auto lastVertex = static_cast<std::int32_t>(vertexCount);
  FillVertexTexts(lastVertex);
  return lastVertex;
}

std::int32_t StageRow(std::int32_t from, std::int32_t lastVertex, const bool* answers) {
  VertexText row = VertexTexts[from];
  row.text[row.length - 2] = ' ';
  row.length -= 1;
  std::int32_t staged = 0;
  for (std::int32_t first = 1; first <= lastVertex; first += kRowChunk) {
    const std::int32_t last = std::min(lastVertex, first + kRowChunk - 1);
    char* place = TextCursor(ScratchFile);
    for (std::int32_t to = first; to <= last; ++to) {
      const VertexText& target = VertexTexts[to];
      std::memcpy(place, row.text, sizeof row.text);
      std::memcpy(place + row.length, target.text, sizeof target.text);
      // A line is kept by moving past it: no branch on a coin flip.
      place += (row.length + target.length) * static_cast<std::size_t>(answers[to]);
      staged += static_cast<std::int32_t>(answers[to]);
    }
    CheckStep(CommitText(ScratchFile, place), kWriteScratchArcs);
  }
  return staged;
}

void EndArcList(std::int32_t arcCount) {
  CheckStep(CloseOutputFile(ScratchFile), kCloseWrittenScratch);
  const std::uint64_t staged = ScratchFile.handedOver;

  CheckStep(OpenInputFile(ScratchFile, kScratchName), kOpenScratchForReading);
  FileIdentity reopened{};
  CheckStep(IdentifyFile(ScratchFile, reopened), kOpenScratchForReading);
  // Whatever else shares the directory may have put a tmp.tmp of its own
  // under the name, or cut this one short.
  if (!SameFile(reopened, StagedFile) || reopened.size != staged) {
    ErrorStop(kFileChangedCode, kCheckScratch);
  }

  char count[kMaxDecimalDigits + kLineEndSize];
  std::size_t length = FormatDecimal(static_cast<std::uint32_t>(arcCount), count);
  count[length++] = '\r';
  count[length++] = '\n';
  CheckStep(WriteText(CaseFile, count, length), kWriteCaseArcs);

  // Copy the staged lines; leave off the last line end.
  std::uint64_t due = staged >= kLineEndSize ? staged - kLineEndSize : 0;
  while (due > 0) {
    std::size_t got = 0;
    CheckStep(ReadTextBlock(ScratchFile, got), kReadScratch);
    if (got == 0) ErrorStop(kFileChangedCode, kCheckScratch);
    const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(got, due));
    CheckStep(WriteText(CaseFile, ScratchFile.buffer, part), kWriteCaseArcs);
    due -= part;
  }
  CheckStep(CloseInputFile(ScratchFile), kCloseReadScratch);
  CheckStep(RemoveFile(kScratchName), kDeleteScratch);
}
