#include "cases/arc_list.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "cases/case_file.h"
#include "cases/decimal.h"
#include "files/error_stop.h"
#include "files/text_file.h"

namespace {

TextFile ScratchFile;
// A hold on the file this call created, from its creation until the file
// read back has been checked against it: while it lasts, no other file can
// be given the staged file's identity.
FilePin StagedPin;
// Checksums of the bytes staged, as they were handed over, and of the
// bytes read back.
ByteSum StagedSum;
ByteSum ReadBackSum;

const char kScratchName[] = "tmp.tmp";
constexpr std::size_t kLineEndSize = 2;

// The decimal text of each vertex number followed by CR LF, padded to a
// fixed size, so that an arc line is two fixed-size copies: the row's
// "from " and the pair's "to" CR LF. Indexed by vertex number; a call fills
// the slots it uses.
constexpr std::size_t kVertexTextSize = 8;
char VertexTexts[kMaxVertex + 1][kVertexTextSize];
std::uint8_t VertexTextLengths[kMaxVertex + 1];

constexpr std::size_t kMaxVertexDigits = 5;  // 65535
static_assert(kMaxVertexDigits + kLineEndSize <= kVertexTextSize,
              "a vertex text and its line end fit their slot");
constexpr std::size_t kLongestArcLine = 2 * kMaxVertexDigits + 1 + kLineEndSize;

// Lines staged between two commits: they, and the fixed-size copy past the
// last of them, must fit the buffer's slack.
constexpr std::int32_t kRowChunk = 2048;
static_assert(kRowChunk * kLongestArcLine + kVertexTextSize <= kTextSlackSize,
              "a chunk of a row fits past the block");
static_assert(2 * kLongestArcLine <= kTextSlackSize &&
                  kMaxDecimalDigits + kLineEndSize <= kTextSlackSize,
              "the planted pair and the count line fit past the block");

void FillVertexTexts(std::int32_t lastVertex) {
  for (std::int32_t vertex = 1; vertex <= lastVertex; ++vertex) {
    char* const text = VertexTexts[vertex];
    std::size_t length = FormatDecimal(static_cast<std::uint32_t>(vertex), text);
    text[length++] = '\r';
    text[length++] = '\n';
    VertexTextLengths[vertex] = static_cast<std::uint8_t>(length);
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

// Reads the staged line end that is not copied, then stops the run unless
// the bytes read back are the bytes staged.
void CheckReadBack(std::uint64_t lineEnd) {
  char end[kLineEndSize];
  for (std::size_t have = 0; have < lineEnd;) {
    std::size_t got = 0;
    CheckStep(ReadText(ScratchFile, end + have, lineEnd - have, got), kReadScratch);
    if (got == 0) ErrorStop(kFileChangedCode, kCheckScratch);
    have += got;
  }
  if (!SameByteSum(StagedSum, ReadBackSum)) ErrorStop(kFileChangedCode, kCheckScratch);
}

}  // namespace

std::uint16_t AcceptedRow[kMaxVertex];

std::int32_t BeginArcList(std::uint16_t vertexCount, bool plantPair) {
  CheckStep(CreateFreshTextFile(ScratchFile, kScratchName), kCreateScratch);
  const int pinned = PinFile(ScratchFile, kScratchName, StagedPin);
  CheckStep(pinned, pinned == kFileChangedCode ? kCheckScratch : kCreateScratch);
  SumTextFile(ScratchFile, StagedSum);
  if (plantPair) {
    // Two lines, well within the slack.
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

void StageRow(std::int32_t from, const std::uint16_t* accepted, std::int32_t count) {
  // "from " and its length, taken from the vertex text of `from`.
  char row[kVertexTextSize];
  std::memcpy(row, VertexTexts[from], kVertexTextSize);
  const std::size_t rowLength = VertexTextLengths[from] - 1U;
  row[rowLength - 1] = ' ';
  for (std::int32_t first = 0; first < count; first += kRowChunk) {
    const std::int32_t last = std::min(count, first + kRowChunk);
    char* place = TextCursor(ScratchFile);
    for (std::int32_t k = first; k < last; ++k) {
      const std::uint16_t to = accepted[k];
      std::memcpy(place, row, kVertexTextSize);
      std::memcpy(place + rowLength, VertexTexts[to], kVertexTextSize);
      place += rowLength + VertexTextLengths[to];
    }
    CheckStep(CommitText(ScratchFile, place), kWriteScratchArcs);
  }
}

void EndArcList(std::int32_t arcCount) {
  CheckStep(CloseOutputFile(ScratchFile), kCloseWrittenScratch);
  const std::uint64_t staged = ScratchFile.handedOver;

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
  // staged length around a hole. So the bytes read back are summed too.
  SumTextFile(ScratchFile, ReadBackSum);

  // The count line, then the staged lines, straight into the case file's
  // buffer; the last line end is left off. Each commit leaves room in the
  // buffer, so every read has somewhere to go.
  char* countEnd = TextCursor(CaseFile);
  countEnd += FormatDecimal(static_cast<std::uint32_t>(arcCount), countEnd);
  *countEnd++ = '\r';
  *countEnd++ = '\n';
  CheckStep(CommitText(CaseFile, countEnd), kWriteCaseArcs);
  const std::uint64_t lastLineEnd = std::min<std::uint64_t>(staged, kLineEndSize);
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
    if (due == 0) break;
  }
  CheckStep(CloseInputFile(ScratchFile), kCloseReadScratch);
  CheckStep(RemoveFile(kScratchName), kDeleteScratch);
}
