// The rows of a random rule in AVX2 registers (with BMI1, BMI2 and
// POPCNT), for graphs of up to kMaxVectorVertex vertices: the same bytes,
// draws and end state as the portable writer.
//
// The draws in four chains of eight lanes give a bit for each TO. A row
// with many refusals is staged line by line from its bits
// (arc_row_text.h). A denser one is written a decade of TO at a time: the
// ten lines whose TO is 10q + r share "from " and the digits of q, and
// differ in r alone, so the kept lines of a decade are a fixed run of
// shuffles of that shared start and of the kept digits, looked up by the
// decade's ten bits, whatever the bits are.
#include "rows/arc_rows.h"

#if defined(VOKGEN_EMULATED_UNIT)
// The tests build this file a second time on portable intrinsics that the
// build includes first (tests/emulated_unit.h), under another name, so
// that it runs and is covered on any CPU.
#define VOKGEN_VECTOR_CODE 1
#define VOKGEN_AVX2
#define VOKGEN_WRITER kArcRowsAvx2Emulated
#define VOKGEN_WRITER_NAME "AVX2, emulated"
#define VOKGEN_WRITER_LEVEL kNoVectorUnit
#elif defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VOKGEN_VECTOR_CODE 1
#include <immintrin.h>
// What the routines may use: compiled for these alone, called only where
// VectorUnitLevel found them.
#define VOKGEN_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define VOKGEN_WRITER kArcRowsAvx2
#define VOKGEN_WRITER_NAME "AVX2"
#define VOKGEN_WRITER_LEVEL kAvx2Unit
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

constexpr std::int32_t kMaxDecades = kMaxVectorVertex / 10 + 1;
constexpr std::size_t kAcceptWords = (kMaxVectorVertex + 2) / 64 + 2;

// The digits of q, placed after a prefix of each length, in both halves
// of a register.
alignas(32) char DecadeTexts[kMaxPrefix + 1][kMaxDecades][32];
std::int32_t DecadeTextsFor[kMaxPrefix + 1];  // the vertex count they were made for
// For each mask of ten bits, the digits of the places of its set bits
// ("0" + r), in order; the rest 0.
alignas(16) char KeptDigits[1024][16];
// For a decade whose lines are END + 3 bytes long (a shared start of END
// bytes, then r, CR and LF), the text of its ten lines in 32-byte pieces:
// which byte of the shared start goes where, which of the kept digits,
// and the line ends; 0x80 picks nothing. Each half of a register picks
// from its own copy of the start and the digits.
constexpr std::size_t kDecadePieces = (10 * kMaxLine + 31) / 32;
static_assert(kDecadePieces * 32 <= kDecadeStore, "a decade's stores are its share's");
struct DecadeTables {
  alignas(32) char startPicks[kDecadePieces][32];
  alignas(32) char digitPicks[kDecadePieces][32];
  alignas(32) char lineEnds[kDecadePieces][32];
};
DecadeTables Decades[kMaxLine - 2];
bool DecadeTablesMade = false;
// A bit for each draw of the row, with a word to spare for the last reads.
alignas(32) std::uint64_t DrawBits[kAcceptWords + 1];

void MakeDecadeTables() {
  for (std::size_t mask = 0; mask < 1024; ++mask) {
    std::size_t kept = 0;
    for (std::size_t r = 0; r < 10; ++r) {
      if ((mask >> r & 1U) != 0) KeptDigits[mask][kept++] = static_cast<char>('0' + r);
    }
  }
  for (std::size_t end = 0; end + 3 <= kMaxLine; ++end) {
    const std::size_t line = end + 3;
    DecadeTables& tables = Decades[end];
    for (std::size_t at = 0; at < kDecadePieces * 32; ++at) {
      const std::size_t index = at / line;
      const std::size_t place = at % line;
      char startPick = static_cast<char>(0x80);
      char digitPick = static_cast<char>(0x80);
      char lineEnd = 0;
      if (index < 10) {
        if (place < end) {
          startPick = static_cast<char>(place);
        } else if (place == end) {
          digitPick = static_cast<char>(index);
        } else {
          lineEnd = kLineEnd[place - end - 1];
        }
      }
      tables.startPicks[at / 32][at % 32] = startPick;
      tables.digitPicks[at / 32][at % 32] = digitPick;
      tables.lineEnds[at / 32][at % 32] = lineEnd;
    }
  }
  DecadeTablesMade = true;
}

void MakeDecadeTexts(std::size_t prefix, std::int32_t lastVertex) {
  for (std::int32_t q = 1; q <= lastVertex / 10; ++q) {
    char* const text = DecadeTexts[prefix][q];
    FormatDecimal(static_cast<std::uint32_t>(q), text + prefix);
    std::memcpy(text + 16, text, 16);
  }
  DecadeTextsFor[prefix] = lastVertex;
}

// Four chains of eight lanes, 32 draws a step. The lanes hold each state
// with its top bit turned over, so that signed compares give the unsigned
// order; the turned states follow the very same steps, since
// a * (s + 2^31) + c = a * s + c + 2^31 (mod 2^32) for an odd a.
VOKGEN_AVX2
std::int32_t DrawRowAvx2(std::uint32_t highest, std::int32_t lastVertex,
                         RandomJump rowJump) {
  const std::uint32_t state = RandomState;
  const __m256i start = _mm256_set1_epi32(static_cast<int>(state));
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(0x80000000U));
  const auto* const multipliers =
      reinterpret_cast<const __m256i*>(kRandomLaneJumps.multiplier);
  const auto* const increments =
      reinterpret_cast<const __m256i*>(kRandomLaneJumps.increment);
  __m256i chains[4];
  for (int k = 0; k < 4; ++k) {
    chains[k] = _mm256_xor_si256(
        _mm256_add_epi32(_mm256_mullo_epi32(start, _mm256_load_si256(multipliers + k)),
                         _mm256_load_si256(increments + k)),
        flip);
  }
  const __m256i stepMultiplier =
      _mm256_set1_epi32(static_cast<int>(kRandomLaneJumps.multiplier[31]));
  const __m256i stepIncrement =
      _mm256_set1_epi32(static_cast<int>(kRandomLaneJumps.increment[31]));
  // A state above the limit is refused.
  const __m256i limit =
      _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(highest)), flip);
  const std::int32_t draws = lastVertex - 1;
  auto* const bits = reinterpret_cast<char*>(DrawBits);
  // Packed to bytes, each dword the compares of four draws, the four
  // registers arrive in the order of those fours 0 2 4 6 1 3 5 7 (the
  // packs work within each 128-bit half); taking the dwords 0 4 1 5 2 6
  // 3 7 puts them back in draw order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (std::int32_t d = 0; d < draws; d += 32) {
    __m256i refusals[4];
    for (int k = 0; k < 4; ++k) {
      refusals[k] = _mm256_cmpgt_epi32(chains[k], limit);
      chains[k] =
          _mm256_add_epi32(_mm256_mullo_epi32(chains[k], stepMultiplier), stepIncrement);
    }
    const __m256i packed =
        _mm256_packs_epi16(_mm256_packs_epi32(refusals[0], refusals[1]),
                           _mm256_packs_epi32(refusals[2], refusals[3]));
    const auto refused = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_permutevar8x32_epi32(packed, order)));
    const std::uint32_t accepted = ~refused;
    std::memcpy(bits + d / 8, &accepted, sizeof accepted);
  }
  JumpRandom(rowJump);
  // The bits past the row's draws are stale: the count leaves them out,
  // and so does DecadeBits.
  std::int32_t count = 0;
  const auto full = static_cast<std::size_t>(draws) / 64;
  for (std::size_t i = 0; i < full; ++i) {
    count += static_cast<std::int32_t>(_mm_popcnt_u64(DrawBits[i]));
  }
  if (draws % 64 != 0) {
    count += static_cast<std::int32_t>(
        _mm_popcnt_u64(_bzhi_u64(DrawBits[full], static_cast<unsigned>(draws % 64))));
  }
  return count;
}

// Ten draw bits from bit BIT on.
VOKGEN_AVX2 inline std::uint32_t TenDrawBitsAt(std::uint32_t bit) {
  std::uint64_t word = 0;
  std::memcpy(&word, reinterpret_cast<const char*>(DrawBits) + bit / 8, sizeof word);
  return static_cast<std::uint32_t>(word >> (bit % 8)) & 0x3FFU;
}

// The same from bit AT, which may be -1 or -2, with nothing below bit 0.
VOKGEN_AVX2 inline std::uint32_t TenDrawBits(std::int32_t at) {
  if (at < 0) return (static_cast<std::uint32_t>(DrawBits[0]) << -at) & 0x3FFU;
  return TenDrawBitsAt(static_cast<std::uint32_t>(at));
}

// The ten bits of TO = 10q .. 10q + 9 of the row from FROM, taken from the
// draws: TO's draw is TO - 1 below FROM and TO - 2 above it; FROM itself
// and whatever lies past the last vertex take none.
VOKGEN_AVX2 inline std::uint32_t DecadeBits(std::int32_t q, std::int32_t from,
                                            std::int32_t lastVertex) {
  const std::int32_t first = 10 * q;
  std::uint32_t bits = 0;
  if (first + 9 < from) {
    bits = TenDrawBits(first - 1);
  } else if (first > from) {
    bits = TenDrawBits(first - 2);
  } else {
    const auto split = static_cast<unsigned>(from - first);
    bits = (_bzhi_u32(TenDrawBits(first - 1), split)) |
           ((TenDrawBits(first - 2) >> (split + 1)) << (split + 1));
  }
  if (first + 9 > lastVertex)
    bits = _bzhi_u32(bits, static_cast<unsigned>(lastVertex - first + 1));
  if (first == 0) bits &= ~1U;
  return bits;
}

// The tables of one line length, loaded: a run of decades keeps them in
// registers, or reads them from the stack as the same instructions would
// from the tables.
struct DecadeRegisters {
  __m256i startPicks[kDecadePieces];
  __m256i digitPicks[kDecadePieces];
  __m256i lineEnds[kDecadePieces];
  std::size_t line;
};

VOKGEN_AVX2 inline DecadeRegisters LoadDecadeTables(std::size_t end) {
  const DecadeTables& tables = Decades[end];
  DecadeRegisters loaded{};
  for (std::size_t piece = 0; piece < kDecadePieces; ++piece) {
    loaded.startPicks[piece] =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.startPicks[piece]));
    loaded.digitPicks[piece] =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.digitPicks[piece]));
    loaded.lineEnds[piece] =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.lineEnds[piece]));
  }
  loaded.line = end + 3;
  return loaded;
}

// The lines of a decade whose TO are set in KEPT, START holding "from "
// and the decade's digits in each half: the text of all ten lines, with the kept
// digits in the places of the first ones, so that the lines kept come
// first; what lies past them is stored over by the next. Returns where
// the next line goes.
// PIECES: how many of the pieces ten lines of this length take.
template <std::size_t pieces = kDecadePieces>
VOKGEN_AVX2 inline char* StageDecade(char* cursor, __m256i start,
                                     const DecadeRegisters& tables, std::uint32_t kept) {
  static_assert(pieces <= kDecadePieces, "no more pieces than the tables hold");
  const __m256i digits = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(KeptDigits[kept])));
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const __m256i text = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(start, tables.startPicks[piece]),
                        _mm256_shuffle_epi8(digits, tables.digitPicks[piece])),
        tables.lineEnds[piece]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cursor + 32 * piece), text);
  }
  return cursor + static_cast<std::size_t>(_mm_popcnt_u32(kept)) * tables.line;
}

// Decades q = first .. last, all wholly on one side of FROM and of the
// same number of digits: the bits of TO = 10q + r are ten draw bits from
// 10q + SHIFT on. Ten lines of that length take PIECES pieces.
template <std::size_t pieces>
VOKGEN_AVX2 char* StageDecadesOf(char* cursor, __m256i start, std::size_t prefixLength,
                                 std::int32_t first, std::int32_t last,
                                 std::size_t digits, std::int32_t shift) {
  const DecadeRegisters tables = LoadDecadeTables(prefixLength + digits);
  const auto* text = reinterpret_cast<const __m256i*>(DecadeTexts[prefixLength][first]);
  // Never below bit 0 here: decade 0 is taken alone.
  auto bit = static_cast<std::uint32_t>(10 * first + shift);
  for (std::int32_t q = first; q <= last; ++q, ++text, bit += 10) {
    cursor = StageDecade<pieces>(cursor, _mm256_or_si256(start, _mm256_load_si256(text)),
                                 tables, TenDrawBitsAt(bit));
  }
  return cursor;
}

// The same, with as few pieces as the lines take: most runs of a graph of
// a thousand vertices fit three.
VOKGEN_AVX2 char* StageDecades(char* cursor, __m256i start, std::size_t prefixLength,
                               std::int32_t first, std::int32_t last, std::size_t digits,
                               std::int32_t shift) {
  const std::size_t line = prefixLength + digits + 3;
  static_assert(kDecadePieces == 4, "one case for each count of pieces");
  if (10 * line <= 64) {
    return StageDecadesOf<2>(cursor, start, prefixLength, first, last, digits, shift);
  }
  if (10 * line <= 96) {
    return StageDecadesOf<3>(cursor, start, prefixLength, first, last, digits, shift);
  }
  return StageDecadesOf<4>(cursor, start, prefixLength, first, last, digits, shift);
}

// A row with many refusals, line by line from its draw bits, compiled
// for this unit.
VOKGEN_AVX2 void StageSparseRowAvx2(TextFile& file, std::int32_t from,
                                    std::int32_t lastVertex) {
  StageRowBits(file, from, lastVertex, DrawBits, false);
}

VOKGEN_AVX2
void StageRowAvx2(TextFile& file, std::int32_t from, std::int32_t lastVertex,
                  const char* prefix, std::size_t prefixLength, std::int32_t accepted) {
  alignas(16) char prefixBytes[16] = {};
  std::memcpy(prefixBytes, prefix, prefixLength);
  const __m256i start = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(prefixBytes)));
  // A decade costs about as much as four lines found bit by bit: decades
  // pay from four lines in ten.
  if (std::int64_t{accepted} * 10 < std::int64_t{lastVertex - 1} * 4) {
    StageSparseRowAvx2(file, from, lastVertex);
    return;
  }
  // At most this many decades between commits: ten lines each.
  constexpr auto kDecadesPerCommit =
      static_cast<std::int32_t>(kVectorCommitBytes / (10 * kMaxLine));
  const std::int32_t decades = lastVertex / 10;
  const std::int32_t fromDecade = from / 10;
  // The decades that need care one by one: the first (no TO 0), FROM's
  // own, and a last one that runs past the last vertex.
  const std::int32_t cutLast = lastVertex % 10 != 9 ? decades : -1;
  const auto alone = [&](std::int32_t q) {
    return q == 0 || q == fromDecade || q == cutLast;
  };
  std::int32_t q = 0;
  while (q <= decades) {
    const std::size_t digits = q == 0 ? 0 : DecimalLength(static_cast<std::uint32_t>(q));
    char* cursor = TextCursor(file);
    if (alone(q)) {
      const __m256i shared = _mm256_or_si256(
          start, _mm256_load_si256(
                     reinterpret_cast<const __m256i*>(DecadeTexts[prefixLength][q])));
      cursor = StageDecade(cursor, shared, LoadDecadeTables(prefixLength + digits),
                           DecadeBits(q, from, lastVertex));
      ++q;
    } else {
      // Up to the next decade that needs care, the next number of digits,
      // or a commit's worth.
      std::int32_t last = std::min(decades, q + kDecadesPerCommit - 1);
      if (fromDecade > q) last = std::min(last, fromDecade - 1);
      if (cutLast > q) last = std::min(last, cutLast - 1);
      std::int32_t sameDigits = 1;
      for (std::size_t k = 0; k < digits; ++k) sameDigits *= 10;
      last = std::min(last, sameDigits - 1);
      cursor = StageDecades(cursor, start, prefixLength, q, last, digits,
                            q < fromDecade ? -1 : -2);
      q = last + 1;
    }
    CheckStep(CommitText(file, cursor), kWriteScratchArcs);
  }
}

std::int32_t StageRandomRowsAvx2(TextFile& file, std::uint64_t bound,
                                 std::int32_t lastVertex) {
  const auto highest = static_cast<std::uint32_t>(bound - 1);
  const RandomJump rowJump = RowJump(lastVertex);
  if (!DecadeTablesMade) MakeDecadeTables();
  PrepareRowText(1, lastVertex);
  std::int32_t arcCount = 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    char prefix[kMaxPrefix + 1];
    const std::size_t prefixLength = PutRowPrefix(from, prefix);
    if (DecadeTextsFor[prefixLength] != lastVertex)
      MakeDecadeTexts(prefixLength, lastVertex);
    const std::int32_t accepted = DrawRowAvx2(highest, lastVertex, rowJump);
    StageRowAvx2(file, from, lastVertex, prefix, prefixLength, accepted);
    arcCount += accepted;
  }
  return arcCount;
}

}  // namespace

extern const ArcRowWriter VOKGEN_WRITER;
const ArcRowWriter VOKGEN_WRITER = {VOKGEN_WRITER_NAME, VOKGEN_WRITER_LEVEL,
                                    kMaxVectorVertex, StageRandomRowsAvx2};

#else

namespace {

// This build has no such writer: a call is a bug, and must not pass unseen.
std::int32_t StageRandomRowsAvx2(TextFile& /*file*/, std::uint64_t /*bound*/,
                                 std::int32_t /*lastVertex*/) {
  StopOnMissingPath("the AVX2 row writer");
}

}  // namespace

const ArcRowWriter kArcRowsAvx2 = {"AVX2", kAvx2Unit, -1, StageRandomRowsAvx2};

#endif
