#include "cases/arc_list.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "cases/arc_rows_vector.h"
#include "cases/case_file.h"
#include "cases/decimal.h"
#include "files/byte_hash.h"
#include "files/error_stop.h"
#include "files/text_file.h"
#include "random/random.h"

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
constexpr std::size_t kLineEndSize = 2;

// Vertex numbers are 16 bits wide: a row has fewer pairs than this.
constexpr std::int32_t kMaxVertex = 65535;

// The accepted TO vertices of the row being written. Static, like the
// file buffers: on the stack it would end a run under a small stack limit.
std::uint16_t AcceptedRow[kMaxVertex];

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
static_assert(kMaxDecimalDigits + kLineEndSize <= kTextSlackSize,
              "the count line fits past the block");

void FillVertexTexts(std::int32_t firstVertex, std::int32_t lastVertex) {
  for (std::int32_t vertex = firstVertex; vertex <= lastVertex; ++vertex) {
    char* const text = VertexTexts[vertex];
    std::size_t length = FormatDecimal(static_cast<std::uint32_t>(vertex), text);
    text[length++] = '\r';
    text[length++] = '\n';
    VertexTextLengths[vertex] = static_cast<std::uint8_t>(length);
  }
}

// Stages the arcs from FROM to each of the COUNT vertices at
// ACCEPTED, a line each.
void StageRow(std::int32_t from, const std::uint16_t* accepted, std::int32_t count) {
  // "from " and its length, taken from the vertex text of FROM.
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

// Creates the scratch file and stages the planted pair, if any.
void BeginArcList(std::uint16_t vertexCount, bool plantPair) {
  CheckStep(CreateFreshTextFile(ScratchFile, kScratchName), kCreateScratch);
  const int pinned = PinFile(ScratchFile, kScratchName, StagedPin);
  CheckStep(pinned, pinned == kFileChangedCode ? kCheckScratch : kCreateScratch);
  HashTextFile(ScratchFile, StagedHash, RunHashSeed());
  if (plantPair) {
    const auto below = static_cast<std::uint16_t>(vertexCount - 1);
    FillVertexTexts(std::min(below, vertexCount), std::max(below, vertexCount));
    StageRow(below, &vertexCount, 1);
    StageRow(vertexCount, &below, 1);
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

// The same for a random rule whose draws lie below BOUND (random.h): the
// runs on either side of FROM are drawn at once, and FROM itself takes
// no draw.
std::int32_t DrawRandomRow(std::uint64_t bound, std::int32_t from,
                           std::int32_t lastVertex, std::uint16_t* accepted) {
  std::uint16_t* next = RandomAccepted<kRandomLanes>(bound, from - 1, 1, accepted);
  next = RandomAccepted<kRandomLanes>(bound, lastVertex - from,
                                      static_cast<std::uint16_t>(from + 1), next);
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
  HashTextFile(ScratchFile, ReadBackHash, RunHashSeed());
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
  if (!SameByteHash(StagedHash, ReadBackHash)) ErrorStop(kFileChangedCode, kCheckScratch);
}

// The count line, then the STAGED bytes less their last line end,
// straight into the case file's buffer. Each commit leaves room in the
// buffer, so every read has somewhere to go.
void CopyBack(std::int32_t arcCount, std::uint64_t staged) {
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
    if (due == 0) return;
  }
}

}  // namespace

void WriteArcList(std::uint16_t vertexCount, bool plantPair, ArcRule rule) {
  // The highest vertex the rows run to: the planted pair takes the top two.
  const std::int32_t lastVertex =
      static_cast<std::uint16_t>(plantPair ? vertexCount - 2 : vertexCount);
  // The vector unit, if it writes the rows, is chosen before any file step.
  // (Threshold 0 accepts nothing: it is asked pair by pair, as any rule.)
  const int threshold = RandomThresholdOf(rule);
  const VectorLevel vectorRows =
      threshold > 0 ? VectorRowsFor(lastVertex) : kNoVectorUnit;
  BeginArcList(vertexCount, plantPair);
  std::int32_t arcCount = plantPair ? 2 : 0;
  if (vectorRows == kAvx512Unit) {
    arcCount += StageRandomRowsAvx512(
        ScratchFile, RandomDrawBound(100, static_cast<std::uint16_t>(threshold)),
        lastVertex);
  } else if (vectorRows == kAvx2Unit) {
    arcCount += StageRandomRowsAvx2(
        ScratchFile, RandomDrawBound(100, static_cast<std::uint16_t>(threshold)),
        lastVertex);
  } else {
    // A row is drawn whole before any of it is staged, so that no store to
    // a file buffer sits between two draws. A random rule's rows have a
    // loop of their own, with nothing else to keep in registers.
    FillVertexTexts(1, lastVertex);
    if (threshold > 0) {
      const std::uint64_t bound =
          RandomDrawBound(100, static_cast<std::uint16_t>(threshold));
      for (std::int32_t from = 1; from <= lastVertex; ++from) {
        const std::int32_t count = DrawRandomRow(bound, from, lastVertex, AcceptedRow);
        StageRow(from, AcceptedRow, count);
        arcCount += count;
      }
    } else {
      for (std::int32_t from = 1; from <= lastVertex; ++from) {
        const std::int32_t count = AskRow(rule, from, lastVertex, AcceptedRow);
        StageRow(from, AcceptedRow, count);
        arcCount += count;
      }
    }
  }

  CheckStep(CloseOutputFile(ScratchFile), kCloseWrittenScratch);
  const std::uint64_t staged = ScratchFile.handedOver;
  VerifyStagedFile(staged);
  CopyBack(arcCount, staged);
  CheckStep(CloseInputFile(ScratchFile), kCloseReadScratch);
  CheckStep(RemoveFile(kScratchName), kDeleteScratch);
}
