// The rows of a random rule in AVX2 registers (with BMI1, BMI2 and
// POPCNT), for graphs of up to kMaxVectorVertex vertices: the same bytes,
// draws and end state as the portable writer.
//
// The draws in four chains of eight lanes give a bit for each TO. A row
// with many refusals is staged line by line from its bits
// (arc_row_text.h). A denser one is written a decade of TO at a time: the
// ten lines whose TO is 10q + r share "from " and the digits of q, and
// differ in r alone, so each is one 16-byte store of that shared start
// ORed with r's digit and CR LF, and a whole decade is a fixed run of
// shuffled stores.
#include "cases/arc_rows.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "cases/arc_row_text.h"
#include "cases/arc_rows_vector.h"
#include "cases/decimal.h"
#include "files/error_stop.h"
#include "random/random.h"

// What the routines may use: compiled for these alone, called only where
// VectorUnitLevel found them.
#define VOKGEN_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))

namespace {

constexpr std::int32_t kMaxDecades = kMaxVectorVertex / 10 + 1;
constexpr std::size_t kAcceptWords = (kMaxVectorVertex + 2) / 64 + 2;

// The digits of q, placed after a prefix of each length.
alignas(16) char DecadeTexts[kMaxPrefix + 1][kMaxDecades][16];
std::int32_t DecadeTextsFor[kMaxPrefix + 1];  // the vertex count they were made for
// Digit r, CR and LF at offset k of a line.
alignas(16) char LineEnds[16][10][16];
// A whole decade at once, the ten lines of the same length: for a shared
// start of each length, in 16-byte pieces, which byte of the start goes
// where (the others 0x80, nothing), and the digits and line ends between.
constexpr std::size_t kDecadePieces = (10 * kMaxLine + 15) / 16;
alignas(16) char WholeDecadePicks[16][kDecadePieces][16];
alignas(16) char WholeDecadeEnds[16][kDecadePieces][16];
bool LineEndsMade = false;
// A bit for each draw of the row, with a word to spare for the last reads.
alignas(32) std::uint64_t DrawBits[kAcceptWords + 1];

void MakeLineEnds() {
  for (std::size_t k = 0; k + 3 <= 16; ++k) {
    for (int r = 0; r < 10; ++r) {
      LineEnds[k][r][k] = static_cast<char>('0' + r);
      LineEnds[k][r][k + 1] = '\r';
      LineEnds[k][r][k + 2] = '\n';
    }
  }
  for (std::size_t end = 0; end + 3 <= kMaxLine; ++end) {
    const std::size_t line = end + 3;
    for (std::size_t at = 0; at < kDecadePieces * 16; ++at) {
      const std::size_t place = at % line;
      char pick = static_cast<char>(0x80);
      char fixed = 0;
      if (at < 10 * line) {
        if (place < end) {
          pick = static_cast<char>(place);
        } else if (place == end) {
          fixed = static_cast<char>('0' + at / line);
        } else {
          fixed = place == end + 1 ? '\r' : '\n';
        }
      }
      WholeDecadePicks[end][at / 16][at % 16] = pick;
      WholeDecadeEnds[end][at / 16][at % 16] = fixed;
    }
  }
  LineEndsMade = true;
}

void MakeDecadeTexts(std::size_t prefix, std::int32_t lastVertex) {
  for (std::int32_t q = 1; q <= lastVertex / 10; ++q) {
    FormatDecimal(static_cast<std::uint32_t>(q), DecadeTexts[prefix][q] + prefix);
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

// Where the lines of a decade put their r, CR and LF: after a shared
// start of END bytes; and the tables for that length.
struct DecadeLayout {
  std::size_t end;
  std::size_t line;
  const __m128i* ends;   // LineEnds[end]
  const __m128i* picks;  // WholeDecadePicks[end]
  const __m128i* fixed;  // WholeDecadeEnds[end]
};

DecadeLayout LayoutFor(std::size_t end) {
  return {end, end + 3, reinterpret_cast<const __m128i*>(LineEnds[end]),
          reinterpret_cast<const __m128i*>(WholeDecadePicks[end]),
          reinterpret_cast<const __m128i*>(WholeDecadeEnds[end])};
}

// The lines of a decade whose TO are set in KEPT, SHARED holding "from "
// and the decade's digits. Returns where the next line goes.
VOKGEN_AVX2 inline char* StageDecade(char* cursor, __m128i shared,
                                     const DecadeLayout& layout, std::uint32_t kept) {
  if (kept == 0x3FFU) {
    // Every piece, whatever the length: a fixed count the compiler
    // unrolls, and the pieces past the decade's text are stored over.
    for (std::size_t piece = 0; piece < kDecadePieces; ++piece) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(cursor + 16 * piece),
          _mm_or_si128(_mm_shuffle_epi8(shared, _mm_load_si128(layout.picks + piece)),
                       _mm_load_si128(layout.fixed + piece)));
    }
    return cursor + 10 * layout.line;
  }
  for (; kept != 0; kept = _blsr_u32(kept)) {
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(cursor),
        _mm_or_si128(shared, _mm_load_si128(layout.ends + _tzcnt_u32(kept))));
    cursor += layout.line;
  }
  return cursor;
}

// Decades q = first .. last, all wholly on one side of FROM and of the
// same number of digits: the bits of TO = 10q + r are ten draw bits from
// 10q + SHIFT on.
VOKGEN_AVX2 char* StageDecades(char* cursor, __m128i start, std::size_t prefixLength,
                               std::int32_t first, std::int32_t last, std::size_t digits,
                               std::int32_t shift) {
  const DecadeLayout layout = LayoutFor(prefixLength + digits);
  const auto* text = reinterpret_cast<const __m128i*>(DecadeTexts[prefixLength][first]);
  // Never below bit 0 here: decade 0 is taken alone.
  auto bit = static_cast<std::uint32_t>(10 * first + shift);
  for (std::int32_t q = first; q <= last; ++q, ++text, bit += 10) {
    const std::uint32_t kept = TenDrawBitsAt(bit);
    if (kept != 0) {
      cursor =
          StageDecade(cursor, _mm_or_si128(start, _mm_load_si128(text)), layout, kept);
    }
  }
  return cursor;
}

// A row with many refusals, line by line from its draw bits, compiled
// for this unit.
VOKGEN_AVX2 void StageSparseRowAvx2(TextFile& file, std::int32_t from,
                                    std::int32_t lastVertex) {
  StageRowBits(file, from, lastVertex, DrawBits);
}

VOKGEN_AVX2
void StageRowAvx2(TextFile& file, std::int32_t from, std::int32_t lastVertex,
                  const char* prefix, std::size_t prefixLength, std::int32_t accepted) {
  alignas(16) char prefixBytes[16] = {};
  std::memcpy(prefixBytes, prefix, prefixLength);
  const __m128i start = _mm_load_si128(reinterpret_cast<const __m128i*>(prefixBytes));
  // A decade at a time pays where most decades are whole: from about nine
  // lines in ten.
  if (std::int64_t{accepted} * 10 < std::int64_t{lastVertex - 1} * 9) {
    StageSparseRowAvx2(file, from, lastVertex);
    return;
  }
  // At most this many decades between commits: ten lines each.
  constexpr auto kDecadesPerCommit =
      static_cast<std::int32_t>(kCommitBytes / (10 * kMaxLine));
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
      const __m128i shared = _mm_or_si128(
          start,
          _mm_load_si128(reinterpret_cast<const __m128i*>(DecadeTexts[prefixLength][q])));
      cursor = StageDecade(cursor, shared, LayoutFor(prefixLength + digits),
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
  if (!LineEndsMade) MakeLineEnds();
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

const ArcRowWriter kArcRowsAvx2 = {"AVX2", kAvx2Unit, kMaxVectorVertex,
                                   StageRandomRowsAvx2};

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
