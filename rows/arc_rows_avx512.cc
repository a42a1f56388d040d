// The rows of a random rule in AVX-512 registers (F, BW, VL, VBMI,
// VBMI2), for graphs of up to kMaxVectorVertex vertices: the same bytes,
// draws and end state as the portable writer.
//
// A row is the whole text of every line FROM TO for TO = 1 .. n, with the
// lines refused (and the one of FROM with itself) squeezed out. For each
// length of the "from " prefix a template holds that whole text as indices
// into a 64-byte table of the row's bytes, 64 bytes to a piece; and, for
// each byte, which line it belongs to, counted from the piece's first
// line. A piece is looked up in the table, masked by its lines' accept
// bytes, and compressed to its kept bytes.
#include "rows/arc_rows.h"

#if defined(VOKGEN_EMULATED_UNIT)
// The tests build this file a second time on portable intrinsics that the
// build includes first (tests/emulated_unit.h), under another name, so
// that it runs and is covered on any CPU.
#define VOKGEN_VECTOR_CODE 1
#define VOKGEN_AVX512
#define VOKGEN_WRITER kArcRowsAvx512Emulated
#define VOKGEN_WRITER_NAME "AVX-512, emulated"
#define VOKGEN_WRITER_LEVEL kNoVectorUnit
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VOKGEN_VECTOR_CODE 1
#include <immintrin.h>
// What the routines may use: compiled for these alone, called only where
// VectorUnitLevel found them.
#define VOKGEN_AVX512 \
  __attribute__((     \
      target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#define VOKGEN_WRITER kArcRowsAvx512
#define VOKGEN_WRITER_NAME "AVX-512 (F, BW, VL, VBMI, VBMI2)"
#define VOKGEN_WRITER_LEVEL kAvx512Unit
#endif

#if VOKGEN_VECTOR_CODE

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "files/error_stop.h"
#include "random/random.h"
#include "rows/arc_row_text.h"
#include "rows/arc_rows_vector.h"
#include "rows/decimal.h"

namespace {

// Indices into the table of a row's bytes: 0 .. 9 are the digits, then CR,
// LF and a byte that is never kept; FROM's own digits and space start at
// kPrefixAt.
constexpr int kPrefixAt = 16;
constexpr std::uint8_t kCarriageReturnAt = 10;
constexpr std::uint8_t kLineFeedAt = 11;
constexpr std::uint8_t kNoByteAt = 12;
constexpr std::size_t kMaxRowText = kMaxVectorVertex * kMaxLine + 64;
constexpr std::size_t kMaxPieces = kMaxRowText / 64 + 1;

struct RowTemplate {
  alignas(64) std::uint8_t text[kMaxRowText];
  alignas(64) std::uint8_t lines[kMaxRowText];
  std::uint16_t firstLine[kMaxPieces];
  // Where the text of each line ends; lineEnds[0] is 0.
  std::uint32_t lineEnds[kMaxVectorVertex + 1];
  std::int32_t builtLines;  // the lines it holds, TO = 1 .. builtLines
};

// One for each prefix length, 2 ("1 ") to kMaxPrefix. Static: the tables
// of a run stay the same size whatever the vertex count.
RowTemplate Templates[kMaxPrefix + 1];

// The accept byte of each TO of the row (0 or 0xFF), at index TO; room past
// the last for a whole register's window and a chain's last stores.
alignas(64) std::uint8_t AcceptBytes[kMaxVectorVertex + 2 + 64 + 64];

// Makes ROW hold the lines up to LASTVERTEX at least, adding to those it
// holds. The text of fewer lines is a start of the text of more: a row of
// fewer vertices uses the same template, up to its own last line, and the
// lines past it in the last piece are refused by their accept bytes, 0.
void ExtendTemplate(RowTemplate& row, std::size_t prefix, std::int32_t lastVertex) {
  if (row.builtLines >= lastVertex) return;
  std::size_t at = row.lineEnds[row.builtLines];
  std::int32_t first = at % 64 == 0 ? 1 : row.firstLine[at / 64];
  const auto put = [&](std::uint8_t index, std::int32_t line) {
    if (at % 64 == 0) {
      first = line;
      row.firstLine[at / 64] = static_cast<std::uint16_t>(line);
    }
    row.text[at] = index;
    row.lines[at] = static_cast<std::uint8_t>(line - first);
    ++at;
  };
  for (std::int32_t to = row.builtLines + 1; to <= lastVertex; ++to) {
    for (std::size_t k = 0; k < prefix; ++k) {
      put(static_cast<std::uint8_t>(kPrefixAt + k), to);
    }
    char digits[kMaxDecimalDigits];
    const std::size_t length = FormatDecimal(static_cast<std::uint32_t>(to), digits);
    for (std::size_t k = 0; k < length; ++k) {
      put(static_cast<std::uint8_t>(digits[k] - '0'), to);
    }
    put(kCarriageReturnAt, to);
    put(kLineFeedAt, to);
    row.lineEnds[to] = static_cast<std::uint32_t>(at);
  }
  // The last piece runs on into a line past the last, never accepted.
  while (at % 64 != 0) put(kNoByteAt, lastVertex + 1);
  row.builtLines = lastVertex;
}

VOKGEN_AVX512
std::int32_t DrawRowAvx512(std::uint32_t highest, std::int32_t from,
                           std::int32_t lastVertex, RandomJump rowJump) {
  const std::uint32_t state = RandomState;
  const __m512i start = _mm512_set1_epi32(static_cast<int>(state));
  const auto* const multipliers =
      reinterpret_cast<const __m512i*>(kRandomLaneJumps.multiplier);
  const auto* const increments =
      reinterpret_cast<const __m512i*>(kRandomLaneJumps.increment);
  // Four chains of sixteen lanes, 64 draws a step.
  __m512i chains[4];
  for (int k = 0; k < 4; ++k) {
    chains[k] =
        _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(multipliers + k)),
                         _mm512_load_si512(increments + k));
  }
  const __m512i stepMultiplier =
      _mm512_set1_epi32(static_cast<int>(kRandomLaneJumps.multiplier[63]));
  const __m512i stepIncrement =
      _mm512_set1_epi32(static_cast<int>(kRandomLaneJumps.increment[63]));
  const __m512i limit = _mm512_set1_epi32(static_cast<int>(highest));
  const std::int32_t draws = lastVertex - 1;
  std::int32_t count = 0;
  // Draw d is the accept byte of TO = d + 1 for now; those past FROM move
  // up by one below.
  for (std::int32_t d = 0; d < draws; d += 64) {
    const __mmask64 accepted =
        _mm512_kunpackd(_mm512_kunpackw(_mm512_cmple_epu32_mask(chains[3], limit),
                                        _mm512_cmple_epu32_mask(chains[2], limit)),
                        _mm512_kunpackw(_mm512_cmple_epu32_mask(chains[1], limit),
                                        _mm512_cmple_epu32_mask(chains[0], limit)));
    _mm512_storeu_si512(AcceptBytes + 1 + d, _mm512_movm_epi8(accepted));
    const std::int32_t left = draws - d;
    count += static_cast<std::int32_t>(_mm_popcnt_u64(
        left >= 64 ? accepted : _bzhi_u64(accepted, static_cast<unsigned>(left))));
    for (__m512i& chain : chains) {
      chain = _mm512_add_epi32(_mm512_mullo_epi32(chain, stepMultiplier), stepIncrement);
    }
  }
  JumpRandom(rowJump);
  std::memmove(AcceptBytes + from + 1, AcceptBytes + from,
               static_cast<std::size_t>(lastVertex - from));
  AcceptBytes[from] = 0;
  std::memset(AcceptBytes + lastVertex + 1, 0, 64);
  return count;
}

VOKGEN_AVX512
void StageRowAvx512(TextFile& file, const RowTemplate& row, std::int32_t lastVertex,
                    const char* prefix, std::size_t prefixLength) {
  alignas(64) std::uint8_t tableBytes[64] = {
      '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', kLineEnd[0], kLineEnd[1], 0};
  std::memcpy(tableBytes + kPrefixAt, prefix, prefixLength);
  const __m512i table = _mm512_load_si512(tableBytes);
  // Pieces a commit apart: few, so that what runs past a block is short
  // to move down when the block is handed over.
  constexpr std::int32_t kPiecesPerCommit = 64;
  static_assert(std::size_t{kPiecesPerCommit} * 64 <= kVectorCommitBytes,
                "a commit's text is the vector writers' share");
  const __mmask64 every = ~__mmask64{0};
  const auto* text = reinterpret_cast<const __m512i*>(row.text);
  const auto* lines = reinterpret_cast<const __m512i*>(row.lines);
  const std::uint16_t* firstLine = row.firstLine;
  const auto pieces = static_cast<std::int32_t>((row.lineEnds[lastVertex] + 63) / 64);
  for (std::int32_t piece = 0; piece < pieces; piece += kPiecesPerCommit) {
    const std::int32_t last = std::min(pieces, piece + kPiecesPerCommit);
    char* cursor = TextCursor(file);
#pragma GCC unroll 4
    for (std::int32_t k = piece; k < last; ++k, ++text, ++lines, ++firstLine) {
      // The zero-masked forms: the plain ones start from an undefined
      // register, which the compiler warns of.
      const __m512i bytes =
          _mm512_maskz_permutexvar_epi8(every, _mm512_load_si512(text), table);
      const __m512i window = _mm512_loadu_si512(AcceptBytes + *firstLine);
      const __m512i accepts =
          _mm512_maskz_permutexvar_epi8(every, _mm512_load_si512(lines), window);
      const __mmask64 kept = _mm512_movepi8_mask(accepts);
      _mm512_storeu_si512(cursor, _mm512_maskz_compress_epi8(kept, bytes));
      cursor += _mm_popcnt_u64(kept);
    }
    CheckStep(CommitText(file, cursor), kWriteScratchArcs);
  }
}

std::int32_t StageRandomRowsAvx512(TextFile& file, std::uint64_t bound,
                                   std::int32_t lastVertex) {
  const auto highest = static_cast<std::uint32_t>(bound - 1);
  const RandomJump rowJump = RowJump(lastVertex);
  std::int32_t arcCount = 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    char prefix[kMaxPrefix + 1];
    const std::size_t prefixLength = PutRowPrefix(from, prefix);
    RowTemplate& row = Templates[prefixLength];
    ExtendTemplate(row, prefixLength, lastVertex);
    arcCount += DrawRowAvx512(highest, from, lastVertex, rowJump);
    StageRowAvx512(file, row, lastVertex, prefix, prefixLength);
  }
  return arcCount;
}

}  // namespace

extern const ArcRowWriter VOKGEN_WRITER;
const ArcRowWriter VOKGEN_WRITER = {VOKGEN_WRITER_NAME, VOKGEN_WRITER_LEVEL,
                                    kMaxVectorVertex, StageRandomRowsAvx512};

#else

namespace {

// This build has no such writer: a call is a bug, and must not pass unseen.
std::int32_t StageRandomRowsAvx512(TextFile& /*file*/, std::uint64_t /*bound*/,
                                   std::int32_t /*lastVertex*/) {
  StopOnMissingPath("the AVX-512 row writer");
}

}  // namespace

const ArcRowWriter kArcRowsAvx512 = {"AVX-512 (F, BW, VL, VBMI, VBMI2)", kAvx512Unit, -1,
                                     StageRandomRowsAvx512};

#endif
