// The rows of a random rule in AVX-512 registers (F, BW, VL, VBMI,
// VBMI2), for graphs of up to kMaxVectorVertex vertices: the same bytes,
// draws and end state as the portable writer, at a cost that falls with
// the lines a row keeps.
//
// A row is drawn sixteen TO at a time, and the text of each TO kept (its
// digits, as a word of four bytes) is compressed into a list as it is
// drawn, so a refused TO costs nothing past its draw. The list is then
// staged a group of equal-length lines at a time: for each length of the
// "from " prefix and number of TO digits, one fixed permutation places the
// digits of as many lines as fill 64 bytes into a register that already
// holds their prefixes and line ends, and one store writes them.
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
#include "rows/digit_words.h"

namespace {

// The words of the TO a row keeps, in order, with room for a register's
// store and load past the last.
alignas(64) std::uint32_t KeptWords[kMaxVectorVertex + 32];

// Lines of a prefix length and a number of TO digits, in 64 bytes: which
// of the row's bytes (arc_rows_vector.h) each byte takes, which byte of
// the kept words each digit takes, the digits' places, and how many lines.
struct LineGroup {
  alignas(64) std::uint8_t startPicks[64];
  alignas(64) std::uint8_t digitPicks[64];
  std::uint64_t digitPlaces;
  std::int32_t lines;
  std::int32_t length;
};
LineGroup Groups[kMaxPrefix + 1][kMaxDigits + 1];
bool TablesMade = false;

void MakeTables() {
  MakeDigitWords();
  for (std::size_t prefix = 2; prefix <= kMaxPrefix; ++prefix) {
    for (std::size_t digits = 1; digits <= kMaxDigits; ++digits) {
      LineGroup& group = Groups[prefix][digits];
      const std::size_t line = prefix + digits + kLineEndSize;
      const std::size_t lines = 64 / line;
      static_assert(4 * (64 / 5) <= 64, "the digits of a register's lines are one load");
      group.lines = static_cast<std::int32_t>(lines);
      group.length = static_cast<std::int32_t>(line);
      group.digitPlaces = 0;
      for (std::size_t at = 0; at < 64; ++at) {
        const std::size_t index = at / line;
        const std::size_t place = at % line;
        std::uint8_t start = kZeroAt;
        std::uint8_t digit = 0;
        if (index < lines) {
          if (place < prefix) {
            start = static_cast<std::uint8_t>(place);
          } else if (place < prefix + digits) {
            digit = static_cast<std::uint8_t>(4 * index + place - prefix);
            group.digitPlaces |= std::uint64_t{1} << at;
          } else {
            start = static_cast<std::uint8_t>(kLineEndAt + place - prefix - digits);
          }
        }
        group.startPicks[at] = start;
        group.digitPicks[at] = digit;
      }
    }
  }
  TablesMade = true;
}

// What a register of the row's draws is compared with: the highest state
// accepted, the first draw of a TO above FROM, the row's last draw, and
// the lanes' places in a register.
struct DrawLimits {
  __m512i highest;
  __m512i above;
  __m512i last;
  __m512i lanes;
};

// The sixteen draws FIRST .. FIRST + 15 of CHAIN's lanes: the words of
// those accepted go to KEPT; returns where the next go.
template <Side side>
VOKGEN_AVX512 VOKGEN_ALWAYS_INLINE std::uint32_t* KeepDraws(std::uint32_t* kept,
                                                            __m512i chain,
                                                            std::int32_t first,
                                                            const DrawLimits& limits) {
  auto accepted = _mm512_cmple_epu32_mask(chain, limits.highest);
  const std::uint32_t* const words = DigitWords + first + 1;
  __m512i text;
  if (side == Side::kBelow) {
    text = _mm512_loadu_si512(words);
  } else if (side == Side::kAbove) {
    text = _mm512_loadu_si512(words + 1);
  } else {
    const __m512i index = _mm512_add_epi32(_mm512_set1_epi32(first), limits.lanes);
    accepted =
        static_cast<__mmask16>(accepted & _mm512_cmple_epu32_mask(index, limits.last));
    text =
        _mm512_mask_loadu_epi32(_mm512_loadu_si512(words),
                                _mm512_cmpge_epu32_mask(index, limits.above), words + 1);
  }
  _mm512_storeu_si512(kept, _mm512_maskz_compress_epi32(accepted, text));
  return kept + _mm_popcnt_u32(accepted);
}

// The 64 draws from D on, of the four chains.
template <Side side>
VOKGEN_AVX512 VOKGEN_ALWAYS_INLINE std::uint32_t* KeepStep(
    std::uint32_t* kept, const __m512i& chain0, const __m512i& chain1,
    const __m512i& chain2, const __m512i& chain3, std::int32_t d,
    const DrawLimits& limits) {
  kept = KeepDraws<side>(kept, chain0, d, limits);
  kept = KeepDraws<side>(kept, chain1, d + 16, limits);
  kept = KeepDraws<side>(kept, chain2, d + 32, limits);
  return KeepDraws<side>(kept, chain3, d + 48, limits);
}

// Lane K's first state, K + 1 .. K + 16 steps past STATE.
VOKGEN_AVX512 inline __m512i FirstStates(__m512i state, int k) {
  const auto* const multipliers =
      reinterpret_cast<const __m512i*>(kRandomLaneJumps.multiplier);
  const auto* const increments =
      reinterpret_cast<const __m512i*>(kRandomLaneJumps.increment);
  return _mm512_add_epi32(_mm512_mullo_epi32(state, _mm512_load_si512(multipliers + k)),
                          _mm512_load_si512(increments + k));
}

// CHAIN's states 64 steps on.
VOKGEN_AVX512 inline __m512i NextStates(__m512i chain) {
  const __m512i multiplier =
      _mm512_set1_epi32(static_cast<int>(kRandomLaneJumps.multiplier[63]));
  const __m512i increment =
      _mm512_set1_epi32(static_cast<int>(kRandomLaneJumps.increment[63]));
  return _mm512_add_epi32(_mm512_mullo_epi32(chain, multiplier), increment);
}

VOKGEN_AVX512
std::int32_t DrawRowAvx512(std::uint32_t highest, std::int32_t from,
                           std::int32_t lastVertex, RandomJump rowJump,
                           std::uint32_t* into) {
  const __m512i start = _mm512_set1_epi32(static_cast<int>(RandomState));
  // Four chains of sixteen lanes, 64 draws a step; named, not an array,
  // so that each stays in its register.
  __m512i chain0 = FirstStates(start, 0);
  __m512i chain1 = FirstStates(start, 1);
  __m512i chain2 = FirstStates(start, 2);
  __m512i chain3 = FirstStates(start, 3);
  const std::int32_t draws = lastVertex - 1;
  const DrawLimits limits = {
      _mm512_set1_epi32(static_cast<int>(highest)), _mm512_set1_epi32(from - 1),
      _mm512_set1_epi32(draws - 1),
      _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)};
  // Whole steps, each wholly below FROM, wholly past it, or holding it;
  // then what is left.
  const std::int32_t whole = draws / 64 * 64;
  std::uint32_t* kept = into;
  std::int32_t d = 0;
  for (; d < whole; d += 64) {
    if (d + 64 <= from - 1) {
      kept = KeepStep<Side::kBelow>(kept, chain0, chain1, chain2, chain3, d, limits);
    } else if (d >= from - 1) {
      kept = KeepStep<Side::kAbove>(kept, chain0, chain1, chain2, chain3, d, limits);
    } else {
      kept = KeepStep<Side::kAny>(kept, chain0, chain1, chain2, chain3, d, limits);
    }
    chain0 = NextStates(chain0);
    chain1 = NextStates(chain1);
    chain2 = NextStates(chain2);
    chain3 = NextStates(chain3);
  }
  if (d < draws)
    kept = KeepStep<Side::kAny>(kept, chain0, chain1, chain2, chain3, d, limits);
  JumpRandom(rowJump);
  return static_cast<std::int32_t>(kept - into);
}

// How many of the COUNT words at WORDS have at most DIGITS digits, where
// such words come first, as in a row's kept words: a register at a time
// from the start, up to the first that is not wholly of them.
VOKGEN_AVX512 inline std::int32_t ShorterFromStart(const std::uint32_t* words,
                                                   std::int32_t count,
                                                   std::size_t digits) {
  const __m512i longer = _mm512_set1_epi32(static_cast<int>(1U << (8 * digits)));
  for (std::int32_t at = 0; at < count; at += 16) {
    const auto mine = static_cast<__mmask16>(
        _bzhi_u32(0xFFFFU, static_cast<unsigned>(std::min(count - at, 16))));
    const auto shorter = static_cast<__mmask16>(
        ~_mm512_cmpge_epu32_mask(_mm512_loadu_si512(words + at), longer) & mine);
    if (shorter != mine) return at + _mm_popcnt_u32(shorter);
  }
  return count;
}

// The same from the end, up to the first register not wholly of longer
// words.
VOKGEN_AVX512 inline std::int32_t ShorterFromEnd(const std::uint32_t* words,
                                                 std::int32_t count, std::size_t digits) {
  const __m512i longer = _mm512_set1_epi32(static_cast<int>(1U << (8 * digits)));
  std::int32_t shorter = count;
  while (shorter > 0) {
    const std::int32_t first = std::max(shorter - 16, 0);
    const auto mine = static_cast<__mmask16>(
        _bzhi_u32(0xFFFFU, static_cast<unsigned>(shorter - first)));
    const auto longerOnes = static_cast<__mmask16>(
        _mm512_cmpge_epu32_mask(_mm512_loadu_si512(words + first), longer) & mine);
    shorter -= _mm_popcnt_u32(longerOnes);
    if (longerOnes != mine) break;
  }
  return shorter;
}

// The lines of the COUNT words at WORDS, all of GROUP's length, each
// "from " and TO: START holds the prefixes and line ends of a register of
// such lines.
VOKGEN_AVX512 void StageGroup(TextFile& file, const LineGroup& group, __m512i start,
                              const std::uint32_t* words, std::int32_t count) {
  const __m512i picks = _mm512_load_si512(group.digitPicks);
  const __mmask64 places = _cvtu64_mask64(group.digitPlaces);
  const std::int32_t lines = group.lines;
  const std::size_t piece =
      static_cast<std::size_t>(lines) * static_cast<std::size_t>(group.length);
  // Registers a commit apart: few, so that what runs past a block is short
  // to move down when the block is handed over.
  constexpr std::int32_t kStoresPerCommit = 64;
  static_assert(std::size_t{kStoresPerCommit} * 64 <= kVectorCommitBytes,
                "a commit's text is the vector writers' share");
  for (std::int32_t k = 0; k < count;) {
    const std::int32_t last = std::min(count, k + kStoresPerCommit * lines);
    char* cursor = TextCursor(file);
    char* const end = cursor + static_cast<std::size_t>(last - k) *
                                   static_cast<std::size_t>(group.length);
    // The last register may hold fewer lines: the next store, or the
    // slack, takes what it writes past END.
    for (; k < last; k += lines, cursor += piece) {
      _mm512_storeu_si512(cursor,
                          _mm512_mask_permutexvar_epi8(start, places, picks,
                                                       _mm512_loadu_si512(words + k)));
    }
    k = last;
    CheckStep(CommitText(file, end), kWriteScratchArcs);
  }
}

VOKGEN_AVX512
void StageRowAvx512(TextFile& file, const std::uint32_t* words, std::int32_t kept,
                    std::int32_t lastVertex, const char* prefix,
                    std::size_t prefixLength) {
  alignas(64) std::uint8_t rowBytes[64] = {};
  std::memcpy(rowBytes, prefix, prefixLength);
  std::memcpy(rowBytes + kLineEndAt, kLineEnd, kLineEndSize);
  const __m512i row = _mm512_load_si512(rowBytes);
  const __mmask64 every = _cvtu64_mask64(~std::uint64_t{0});
  // Where the words of each length end: one digit at most 9 words in,
  // two at most 99; three and four digits meet at 1000, sought from the
  // nearer end.
  std::int32_t ends[kMaxDigits + 1] = {0, ShorterFromStart(words, std::min(kept, 9), 1),
                                       ShorterFromStart(words, std::min(kept, 99), 2), 0,
                                       kept};
  ends[3] = lastVertex - 999 <= 900
                ? ShorterFromEnd(words, kept, 3)
                : ends[2] + ShorterFromStart(words + ends[2], kept - ends[2], 3);
  for (std::size_t digits = 1; digits <= kMaxDigits; ++digits) {
    const std::int32_t first = ends[digits - 1];
    if (ends[digits] == first) continue;
    const LineGroup& group = Groups[prefixLength][digits];
    // The zero-masked form: the plain one starts from an undefined
    // register, which the compiler warns of.
    const __m512i start =
        _mm512_maskz_permutexvar_epi8(every, _mm512_load_si512(group.startPicks), row);
    StageGroup(file, group, start, words + first, ends[digits] - first);
  }
}

std::int32_t StageRandomRowsAvx512(TextFile& file, std::uint64_t bound,
                                   std::int32_t lastVertex) {
  const auto highest = static_cast<std::uint32_t>(bound - 1);
  const RandomJump rowJump = RowJump(lastVertex);
  if (!TablesMade) MakeTables();
  std::int32_t arcCount = 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    const std::int32_t kept =
        DrawRowAvx512(highest, from, lastVertex, rowJump, KeptWords);
    char prefix[kMaxPrefix + 1];
    const std::size_t prefixLength = PutRowPrefix(from, prefix);
    StageRowAvx512(file, KeptWords, kept, lastVertex, prefix, prefixLength);
    arcCount += kept;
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
