#include "cases/arc_list.h"

#include <cstddef>
#include <cstring>

#include "cases/case_file.h"
#include "cases/decimal.h"
#include "cases/error_stop.h"
#include "cases/text_file.h"

namespace {

TextFile ScratchFile;

const char kScratchName[] = "tmp.tmp";
const char kLineEnd[] = "\r\n";
constexpr std::size_t kLineEndSize = 2;

// Longest line: two numbers, a space and the line end.
constexpr std::size_t kArcLineSize = 2 * kMaxDecimalDigits + 1 + kLineEndSize;

std::size_t FormatArcLine(std::uint32_t from, std::uint32_t to, char* line) {
  std::size_t length = FormatDecimal(from, line);
  line[length++] = ' ';
  length += FormatDecimal(to, line + length);
  line[length++] = '\r';
  line[length++] = '\n';
  return length;
}

// The decimal text of a vertex number followed by CR LF, padded to a fixed
// size, so that an arc line is two fixed-size copies: the row's "from " and
// the pair's "to" CR LF.
struct VertexText {
  char text[8];
  std::size_t length;
};

// Indexed by vertex number; a call fills the slots it uses.
VertexText VertexTexts[65536];

void FillVertexTexts(std::uint16_t lastVertex) {
  for (std::uint32_t vertex = 1; vertex <= lastVertex; ++vertex) {
    VertexText& slot = VertexTexts[vertex];
    slot.length = FormatDecimal(vertex, slot.text);
    slot.text[slot.length++] = '\r';
    slot.text[slot.length++] = '\n';
  }
}

}  // namespace

void WriteArcList(std::uint16_t vertexCount, bool plantPair, ArcRule rule) {
  std::int32_t arcCount = 0;
  char line[kArcLineSize];

  CheckStep(CreateFreshTextFile(ScratchFile, kScratchName), kCreateScratch);
  if (plantPair) {
    const auto below = static_cast<std::uint16_t>(vertexCount - 1);
    CheckStep(WriteText(ScratchFile, line, FormatArcLine(below, vertexCount, line)),
              kWritePlantedArc);
    CheckStep(WriteText(ScratchFile, line, FormatArcLine(vertexCount, below, line)),
              kWritePlantedReverseArc);
    arcCount += 2;
    vertexCount = static_cast<std::uint16_t>(vertexCount - 2);
  }

  const auto lastVertex = static_cast<std::int32_t>(vertexCount);
  FillVertexTexts(vertexCount);
  // Each pair's line is built in place, in the scratch file's buffer, and
  // kept by moving the cursor past it only if the rule accepts the pair:
  // whether a coin flip comes up is no branch to mispredict. The cursor is
  // a local so that the call to the rule does not force it through memory.
  char* place = ScratchFile.buffer + ScratchFile.end;
  char* const lastPlace = ScratchFile.buffer + kTextBufferSize - kShortTextSize;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    VertexText row = VertexTexts[from];
    row.text[row.length - 2] = ' ';
    row.length -= 1;
    for (std::int32_t to = 1; to <= lastVertex; ++to) {
      if (from == to) continue;
      if (place > lastPlace) {
        ScratchFile.end = static_cast<std::size_t>(place - ScratchFile.buffer);
        CheckStep(FlushTextFile(ScratchFile), kWriteScratchArc);
        place = ScratchFile.buffer;
      }
      std::memcpy(place, row.text, sizeof row.text);
      std::memcpy(place + row.length, VertexTexts[to].text, sizeof row.text);
      const std::size_t length = row.length + VertexTexts[to].length;
      const bool accepted =
          rule(static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to));
      place += length * static_cast<std::size_t>(accepted);
      arcCount += static_cast<std::int32_t>(accepted);
    }
  }
  ScratchFile.end = static_cast<std::size_t>(place - ScratchFile.buffer);
  CheckStep(CloseOutputFile(ScratchFile), kCloseWrittenScratch);

  CheckStep(OpenInputFile(ScratchFile, kScratchName), kOpenScratchForReading);
  std::size_t length = FormatDecimal(static_cast<std::uint32_t>(arcCount), line);
  line[length++] = '\r';
  line[length++] = '\n';
  CheckStep(WriteText(CaseFile, line, length), kWriteArcCount);

  char lineText[255];
  for (std::int32_t k = 1; k <= arcCount; ++k) {
    std::size_t textLength = 0;
    CheckStep(ReadTextLine(ScratchFile, lineText, sizeof lineText, textLength),
              kReadScratchLine);
    CheckStep(WriteShortText(CaseFile, lineText, textLength), kWriteCaseArc);
    if (k < arcCount) {
      CheckStep(WriteText(CaseFile, kLineEnd, kLineEndSize), kWriteCaseLineEnd);
    }
  }
  CheckStep(CloseInputFile(ScratchFile), kCloseReadScratch);
  CheckStep(RemoveFile(kScratchName), kDeleteScratch);
}
