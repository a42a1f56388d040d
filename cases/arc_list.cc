#include "cases/arc_list.h"

#include <cstddef>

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
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    // The row's "from " prefix stays in place; only `to` changes per arc.
    std::size_t prefix = FormatDecimal(static_cast<std::uint32_t>(from), line);
    line[prefix++] = ' ';
    for (std::int32_t to = 1; to <= lastVertex; ++to) {
      if (from == to) continue;
      if (!rule(static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(to))) {
        continue;
      }
      std::size_t length = prefix;
      length += FormatDecimal(static_cast<std::uint32_t>(to), line + length);
      line[length++] = '\r';
      line[length++] = '\n';
      CheckStep(WriteText(ScratchFile, line, length), kWriteScratchArc);
      ++arcCount;
    }
  }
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
    CheckStep(WriteText(CaseFile, lineText, textLength), kWriteCaseArc);
    if (k < arcCount) {
      CheckStep(WriteText(CaseFile, kLineEnd, kLineEndSize), kWriteCaseLineEnd);
    }
  }
  CheckStep(CloseInputFile(ScratchFile), kCloseReadScratch);
  CheckStep(RemoveFile(kScratchName), kDeleteScratch);
}
