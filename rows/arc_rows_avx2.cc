// The rows of a random rule in AVX2 registers (with BMI1, BMI2 and
// POPCNT), for graphs of up to kMaxVectorVertex vertices: the same bytes,
// draws and end state as the portable writer.
//
// The draws are taken in four chains of eight lanes. Where the rule keeps
// most TO, a row is written a decade of TO at a time: the ten lines whose
// TO is 10q + r share "from " and the digits of q, and differ in r alone,
// so the kept lines of a decade are a fixed run of shuffles of that shared
// start and of the kept digits, looked up by the decade's ten bits.
// Elsewhere the text of each TO kept (its digits, as a word of four
// bytes) is packed into a list as it is drawn, so that a refused TO costs
// nothing past its draw, and the list is staged sixteen bytes a shuffle:
// lines of one length repeat every few 16-byte pieces, and each piece of
// that cycle takes its digits from four words of the list by a fixed
// shuffle, over a piece of the lines' prefixes and line ends.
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
#include "rows/digit_words.h"

namespace {

constexpr std::int32_t kMaxDecades = kMaxVectorVertex / 10 + 1;
constexpr std::size_t kAcceptWords = (kMaxVectorVertex + 2) / 64 + 2;

// The digits of a decade's lines: those of q in bytes 0 .. 3, and those
// of the kept r ("0" + r), in order, from byte kKeptDigitsAt; the rest 0.
// The two tables are ORed.
constexpr std::size_t kKeptDigitsAt = 4;
static_assert(DecimalLength(kMaxDecades - 1) <= kKeptDigitsAt, "q's digits come first");
static_assert(kKeptDigitsAt + 10 <= 16, "and the kept r's after them");
alignas(16) char DecadeDigits[kMaxDecades][16];
alignas(16) char KeptDigits[1024][16];
// For a decade whose lines have a prefix of P bytes and a q of D digits,
// the text of its ten lines in 32-byte pieces: which byte of the decade's
// digits each byte takes, and which of the row's bytes; 0x80 picks
// nothing. Each half of a register picks from its own copy.
constexpr std::size_t kDecadePieces = (10 * kMaxLine + 31) / 32;
static_assert(kDecadePieces * 32 <= kDecadeStore, "a decade's stores are its share's");
constexpr std::size_t kMaxDecadeDigits = kMaxLine - 3 - 2;  // the shortest prefix, "1 "
struct DecadeTables {
  alignas(32) char digitPicks[kDecadePieces][32];
  alignas(32) char rowPicks[kDecadePieces][32];
};
DecadeTables Decades[kMaxPrefix + 1][kMaxDecadeDigits + 1];
bool DecadeTablesMade = false;
// A bit for each draw of the row, with a word to spare for the last reads.
alignas(32) std::uint64_t DrawBits[kAcceptWords + 1];

void MakeDecadeTables() {
  for (std::size_t mask = 0; mask < 1024; ++mask) {
    std::size_t kept = kKeptDigitsAt;
    for (std::size_t r = 0; r < 10; ++r) {
      if ((mask >> r & 1U) != 0) KeptDigits[mask][kept++] = static_cast<char>('0' + r);
    }
  }
  for (std::int32_t q = 1; q < kMaxDecades; ++q) {
    FormatDecimal(static_cast<std::uint32_t>(q), DecadeDigits[q]);
  }
  for (std::size_t prefix = 2; prefix <= kMaxPrefix; ++prefix) {
    for (std::size_t digits = 0; prefix + digits + 3 <= kMaxLine; ++digits) {
      const std::size_t line = prefix + digits + 3;
      DecadeTables& tables = Decades[prefix][digits];
      for (std::size_t at = 0; at < kDecadePieces * 32; ++at) {
        const std::size_t index = at / line;
        const std::size_t place = at % line;
        auto digitPick = static_cast<char>(0x80);
        auto rowPick = static_cast<char>(kZeroAt);
        if (index < 10) {
          if (place < prefix) {
            rowPick = static_cast<char>(place);
          } else if (place < prefix + digits) {
            digitPick = static_cast<char>(place - prefix);
          } else if (place == prefix + digits) {
            digitPick = static_cast<char>(kKeptDigitsAt + index);
          } else {
            rowPick = static_cast<char>(kLineEndAt + place - prefix - digits - 1);
          }
        }
        tables.digitPicks[at / 32][at % 32] = digitPick;
        tables.rowPicks[at / 32][at % 32] = rowPick;
      }
    }
  }
  DecadeTablesMade = true;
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

// The tables of one prefix and number of q digits, with the row's bytes
// already in place: a run of decades keeps them in registers.
struct DecadeRegisters {
  __m256i digitPicks[kDecadePieces];
  __m256i rowBytes[kDecadePieces];
  std::size_t line;
};

VOKGEN_AVX2 inline DecadeRegisters LoadDecadeTables(__m256i row, std::size_t prefixLength,
                                                    std::size_t digits) {
  const DecadeTables& tables = Decades[prefixLength][digits];
  DecadeRegisters loaded{};
  for (std::size_t piece = 0; piece < kDecadePieces; ++piece) {
    loaded.digitPicks[piece] =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.digitPicks[piece]));
    loaded.rowBytes[piece] = _mm256_shuffle_epi8(
        row, _mm256_load_si256(reinterpret_cast<const __m256i*>(tables.rowPicks[piece])));
  }
  loaded.line = prefixLength + digits + 3;
  return loaded;
}

// The lines of decade Q whose TO are set in KEPT: the text of all ten
// lines, with the kept digits in the places of the first ones, so that
// the lines kept come first; what lies past them is stored over by the
// next. Returns where the next line goes.
// PIECES: how many of the pieces ten lines of this length take.
template <std::size_t pieces = kDecadePieces>
VOKGEN_AVX2 inline char* StageDecade(char* cursor, std::int32_t q,
                                     const DecadeRegisters& tables, std::uint32_t kept) {
  static_assert(pieces <= kDecadePieces, "no more pieces than the tables hold");
  const __m256i digits = _mm256_broadcastsi128_si256(
      _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(DecadeDigits[q])),
                   _mm_load_si128(reinterpret_cast<const __m128i*>(KeptDigits[kept]))));
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const __m256i text = _mm256_or_si256(
        _mm256_shuffle_epi8(digits, tables.digitPicks[piece]), tables.rowBytes[piece]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cursor + 32 * piece), text);
  }
  return cursor + static_cast<std::size_t>(_mm_popcnt_u32(kept)) * tables.line;
}

// Decades q = first .. last, all wholly on one side of FROM and of the
// same number of digits: the bits of TO = 10q + r are ten draw bits from
// 10q + SHIFT on. Ten lines of that length take PIECES pieces.
template <std::size_t pieces>
VOKGEN_AVX2 char* StageDecadesOf(char* cursor, __m256i row, std::size_t prefixLength,
                                 std::int32_t first, std::int32_t last,
                                 std::size_t digits, std::int32_t shift) {
  const DecadeRegisters tables = LoadDecadeTables(row, prefixLength, digits);
  // Never below bit 0 here: decade 0 is taken alone.
  auto bit = static_cast<std::uint32_t>(10 * first + shift);
  std::int32_t q = first;
  // Four decades from one load: 40 bits, at most 7 past a byte.
  for (; q + 3 <= last; q += 4, bit += 40) {
    std::uint64_t word = 0;
    std::memcpy(&word, reinterpret_cast<const char*>(DrawBits) + bit / 8, sizeof word);
    word >>= bit % 8;
    cursor =
        StageDecade<pieces>(cursor, q, tables, static_cast<std::uint32_t>(word) & 0x3FFU);
    cursor = StageDecade<pieces>(cursor, q + 1, tables,
                                 static_cast<std::uint32_t>(word >> 10) & 0x3FFU);
    cursor = StageDecade<pieces>(cursor, q + 2, tables,
                                 static_cast<std::uint32_t>(word >> 20) & 0x3FFU);
    cursor = StageDecade<pieces>(cursor, q + 3, tables,
                                 static_cast<std::uint32_t>(word >> 30) & 0x3FFU);
  }
  for (; q <= last; ++q, bit += 10) {
    cursor = StageDecade<pieces>(cursor, q, tables, TenDrawBitsAt(bit));
  }
  return cursor;
}

// The same, with as few pieces as the lines take: most runs of a graph of
// a thousand vertices fit three.
VOKGEN_AVX2 char* StageDecades(char* cursor, __m256i row, std::size_t prefixLength,
                               std::int32_t first, std::int32_t last, std::size_t digits,
                               std::int32_t shift) {
  const std::size_t line = prefixLength + digits + 3;
  static_assert(kDecadePieces == 4, "one case for each count of pieces");
  if (10 * line <= 64) {
    return StageDecadesOf<2>(cursor, row, prefixLength, first, last, digits, shift);
  }
  if (10 * line <= 96) {
    return StageDecadesOf<3>(cursor, row, prefixLength, first, last, digits, shift);
  }
  return StageDecadesOf<4>(cursor, row, prefixLength, first, last, digits, shift);
}

VOKGEN_AVX2
void StageRowAvx2(TextFile& file, std::int32_t from, std::int32_t lastVertex,
                  const char* prefix, std::size_t prefixLength) {
  alignas(16) char rowBytes[16] = {};
  std::memcpy(rowBytes, prefix, prefixLength);
  std::memcpy(rowBytes + kLineEndAt, kLineEnd, kLineEndSize);
  const __m256i row = _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(rowBytes)));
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
      cursor = StageDecade(cursor, q, LoadDecadeTables(row, prefixLength, digits),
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
      cursor = StageDecades(cursor, row, prefixLength, q, last, digits,
                            q < fromDecade ? -1 : -2);
      q = last + 1;
    }
    CheckStep(CommitText(file, cursor), kWriteScratchArcs);
  }
}

// The kept-words path.

// The pieces of a cycle: lines of length L start again at a piece's first
// byte after L / gcd(16, L) pieces, at most L.
constexpr std::int32_t kMaxCycle = static_cast<std::int32_t>(kMaxLine);
// A register holds two pieces, and a turn of the loop two cycles.
static_assert(std::size_t{32} * kMaxCycle <= kKeptCyclesStore,
              "two cycles' stores past a commit are the AVX2 share's");

// The words of the TO a row keeps, in order, with room for a register's
// store past the last and a turn's loads.
alignas(32) std::uint32_t KeptWords[kMaxVectorVertex + 64];
// For each mask of eight lanes refused, the lanes not refused, lowest
// first, and how many.
alignas(8) std::uint8_t LanePicks[256][8];
std::uint8_t LanesKept[256];

// Lines of a prefix length and a number of TO digits, two cycles of
// pieces: for each piece, the first line it touches (from the first
// cycle's first), which byte of those four lines' words each of its bytes
// takes, and which byte of the row's bytes.
struct PieceCycle {
  alignas(32) std::uint8_t digitPicks[2 * kMaxCycle][16];
  alignas(32) std::uint8_t startPicks[2 * kMaxCycle][16];
  std::int32_t firstLine[2 * kMaxCycle];
  std::int32_t pieces;
  std::int32_t lines;  // the lines a cycle holds
  std::int32_t length;
};
PieceCycle Cycles[kMaxPrefix + 1][kMaxDigits + 1];
bool KeptTablesMade = false;

void MakeKeptTables() {
  MakeDigitWords();
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint8_t kept = 0;
    for (std::uint8_t lane = 0; lane < 8; ++lane) {
      if ((mask >> lane & 1U) == 0) LanePicks[mask][kept++] = lane;
    }
    LanesKept[mask] = kept;
  }
  for (std::size_t prefix = 2; prefix <= kMaxPrefix; ++prefix) {
    for (std::size_t digits = 1; digits <= kMaxDigits; ++digits) {
      PieceCycle& cycle = Cycles[prefix][digits];
      const std::size_t line = prefix + digits + kLineEndSize;
      std::size_t pieces = 1;
      while (16 * pieces % line != 0) ++pieces;
      cycle.pieces = static_cast<std::int32_t>(pieces);
      cycle.lines = static_cast<std::int32_t>(16 * pieces / line);
      cycle.length = static_cast<std::int32_t>(line);
      for (std::size_t piece = 0; piece < 2 * pieces; ++piece) {
        const std::size_t first = 16 * piece / line;
        cycle.firstLine[piece] = static_cast<std::int32_t>(first);
        for (std::size_t k = 0; k < 16; ++k) {
          const std::size_t at = 16 * piece + k;
          // Four words a load: 16 bytes from any place in a line reach
          // at most 1 + 14 / line lines further, 3 for the shortest line
          // ("1 2" CR LF).
          static_assert(1 + 14 / (2 + 1 + kLineEndSize) <= 3,
                        "a piece's digits are one load");
          const std::size_t index = at / line - first;
          const std::size_t place = at % line;
          std::uint8_t digit = 0x80;
          std::uint8_t start = kZeroAt;
          if (place < prefix) {
            start = static_cast<std::uint8_t>(place);
          } else if (place < prefix + digits) {
            digit = static_cast<std::uint8_t>(4 * index + place - prefix);
          } else {
            start = static_cast<std::uint8_t>(kLineEndAt + place - prefix - digits);
          }
          cycle.digitPicks[piece][k] = digit;
          cycle.startPicks[piece][k] = start;
        }
      }
    }
  }
  KeptTablesMade = true;
}

// What a register of the row's draws is compared with, each lane's state
// with its top bit turned over (DrawRowAvx2): the highest state accepted;
// the draw before the first of a TO above FROM; the row's last draw; and the
// lanes' places in a register.
struct DrawLimits {
  __m256i highest;
  __m256i belowAbove;
  __m256i last;
  __m256i lanes;
};

// The eight draws FIRST .. FIRST + 7 of CHAIN's lanes: the words of those
// accepted go to KEPT; returns where the next go.
template <Side side>
VOKGEN_AVX2 VOKGEN_ALWAYS_INLINE std::uint32_t* KeepDraws(std::uint32_t* kept,
                                                          __m256i chain,
                                                          std::int32_t first,
                                                          const DrawLimits& limits) {
  auto refused = static_cast<unsigned>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(chain, limits.highest))));
  const std::uint32_t* const words = DigitWords + first + 1;
  const auto* const below = reinterpret_cast<const __m256i*>(words);
  const auto* const above = reinterpret_cast<const __m256i*>(words + 1);
  __m256i text;
  if (side == Side::kBelow) {
    text = _mm256_loadu_si256(below);
  } else if (side == Side::kAbove) {
    text = _mm256_loadu_si256(above);
  } else {
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(first), limits.lanes);
    refused |= static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(index, limits.last))));
    text = _mm256_blendv_epi8(_mm256_loadu_si256(below), _mm256_loadu_si256(above),
                              _mm256_cmpgt_epi32(index, limits.belowAbove));
  }
  const __m256i picks = _mm256_cvtepu8_epi32(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(LanePicks[refused])));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(kept),
                      _mm256_permutevar8x32_epi32(text, picks));
  return kept + LanesKept[refused];
}

// The 32 draws from D on, of the four chains.
template <Side side>
VOKGEN_AVX2 VOKGEN_ALWAYS_INLINE std::uint32_t* KeepStep(
    std::uint32_t* kept, const __m256i& chain0, const __m256i& chain1,
    const __m256i& chain2, const __m256i& chain3, std::int32_t d,
    const DrawLimits& limits) {
  kept = KeepDraws<side>(kept, chain0, d, limits);
  kept = KeepDraws<side>(kept, chain1, d + 8, limits);
  kept = KeepDraws<side>(kept, chain2, d + 16, limits);
  return KeepDraws<side>(kept, chain3, d + 24, limits);
}

// Lane K's first state, K + 1 .. K + 8 steps past STATE, turned over.
VOKGEN_AVX2 VOKGEN_ALWAYS_INLINE __m256i FirstStates(__m256i state, int k) {
  const auto* const multipliers =
      reinterpret_cast<const __m256i*>(kRandomLaneJumps.multiplier);
  const auto* const increments =
      reinterpret_cast<const __m256i*>(kRandomLaneJumps.increment);
  return _mm256_xor_si256(
      _mm256_add_epi32(_mm256_mullo_epi32(state, _mm256_load_si256(multipliers + k)),
                       _mm256_load_si256(increments + k)),
      _mm256_set1_epi32(static_cast<int>(0x80000000U)));
}

// CHAIN's states 32 steps on.
VOKGEN_AVX2 VOKGEN_ALWAYS_INLINE __m256i NextStates(__m256i chain) {
  const __m256i multiplier =
      _mm256_set1_epi32(static_cast<int>(kRandomLaneJumps.multiplier[31]));
  const __m256i increment =
      _mm256_set1_epi32(static_cast<int>(kRandomLaneJumps.increment[31]));
  return _mm256_add_epi32(_mm256_mullo_epi32(chain, multiplier), increment);
}

// The row's draws, the words of the TO it keeps put at INTO; returns how
// many.
VOKGEN_AVX2
std::int32_t DrawKeptAvx2(std::uint32_t highest, std::int32_t from,
                          std::int32_t lastVertex, RandomJump rowJump,
                          std::uint32_t* into) {
  const __m256i start = _mm256_set1_epi32(static_cast<int>(RandomState));
  __m256i chain0 = FirstStates(start, 0);
  __m256i chain1 = FirstStates(start, 1);
  __m256i chain2 = FirstStates(start, 2);
  __m256i chain3 = FirstStates(start, 3);
  const std::int32_t draws = lastVertex - 1;
  const DrawLimits limits = {_mm256_set1_epi32(static_cast<int>(highest ^ 0x80000000U)),
                             _mm256_set1_epi32(from - 2), _mm256_set1_epi32(draws - 1),
                             _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)};
  // Whole steps, each wholly below FROM, wholly past it, or holding it;
  // then what is left.
  const std::int32_t whole = draws / 32 * 32;
  std::uint32_t* kept = into;
  std::int32_t d = 0;
  for (; d < whole; d += 32) {
    if (d + 32 <= from - 1) {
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
// from the start, up to the first that is not wholly of them. A word is
// below 2^31, so the signed compare orders them.
VOKGEN_AVX2 inline std::int32_t ShorterFromStart(const std::uint32_t* words,
                                                 std::int32_t count, std::size_t digits) {
  const __m256i longest = _mm256_set1_epi32(static_cast<int>((1U << (8 * digits)) - 1));
  for (std::int32_t at = 0; at < count; at += 8) {
    const auto mine = _bzhi_u32(0xFFU, static_cast<unsigned>(std::min(count - at, 8)));
    const auto longer =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + at)), longest))));
    const unsigned shorter = ~longer & mine;
    if (shorter != mine) return at + _mm_popcnt_u32(shorter);
  }
  return count;
}

// The same from the end, up to the first register not wholly of longer
// words.
VOKGEN_AVX2 inline std::int32_t ShorterFromEnd(const std::uint32_t* words,
                                               std::int32_t count, std::size_t digits) {
  const __m256i longest = _mm256_set1_epi32(static_cast<int>((1U << (8 * digits)) - 1));
  std::int32_t shorter = count;
  while (shorter > 0) {
    const std::int32_t first = std::max(shorter - 8, 0);
    const auto mine = _bzhi_u32(0xFFU, static_cast<unsigned>(shorter - first));
    const unsigned longer =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + first)),
            longest)))) &
        mine;
    shorter -= _mm_popcnt_u32(longer);
    if (longer != mine) break;
  }
  return shorter;
}

// The lines of the COUNT words at WORDS, all of CYCLE's length, over the
// row's bytes ROW; PIECES is the cycle's, so that its pieces are unrolled
// and their starts stay in registers.
template <std::size_t pieces>
VOKGEN_AVX2 void StageCycles(TextFile& file, const PieceCycle& cycle, __m128i row,
                             const std::uint32_t* words, std::int32_t count) {
  const __m256i rows = _mm256_broadcastsi128_si256(row);
  __m256i starts[pieces];
  for (std::size_t pair = 0; pair < pieces; ++pair) {
    starts[pair] = _mm256_shuffle_epi8(
        rows,
        _mm256_load_si256(reinterpret_cast<const __m256i*>(cycle.startPicks[2 * pair])));
  }
  const std::int32_t lines = 2 * cycle.lines;
  // Turns a commit apart, so that a commit stages at most its share.
  constexpr auto kTurnsPerCommit =
      static_cast<std::int32_t>(kVectorCommitBytes / (32 * pieces));
  for (std::int32_t k = 0; k < count;) {
    const std::int32_t last = std::min(count, k + kTurnsPerCommit * lines);
    char* cursor = TextCursor(file);
    char* const end = cursor + static_cast<std::size_t>(last - k) *
                                   static_cast<std::size_t>(cycle.length);
    // The last turn may hold fewer lines: the next stores, or the slack,
    // take what it writes past END.
    for (; k < last; k += lines, cursor += 32 * pieces) {
#pragma GCC unroll 11
      for (std::size_t pair = 0; pair < pieces; ++pair) {
        const auto* const low =
            reinterpret_cast<const __m128i*>(words + k + cycle.firstLine[2 * pair]);
        const auto* const high =
            reinterpret_cast<const __m128i*>(words + k + cycle.firstLine[2 * pair + 1]);
        const __m256i digits = _mm256_loadu2_m128i(high, low);
        const __m256i text = _mm256_or_si256(
            _mm256_shuffle_epi8(digits,
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                    cycle.digitPicks[2 * pair]))),
            starts[pair]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cursor + 32 * pair), text);
      }
    }
    k = last;
    CheckStep(CommitText(file, end), kWriteScratchArcs);
  }
}

VOKGEN_AVX2
void StageKeptRowAvx2(TextFile& file, const std::uint32_t* words, std::int32_t kept,
                      std::int32_t lastVertex, const char* prefix,
                      std::size_t prefixLength) {
  alignas(16) std::uint8_t rowBytes[16] = {};
  std::memcpy(rowBytes, prefix, prefixLength);
  std::memcpy(rowBytes + kLineEndAt, kLineEnd, kLineEndSize);
  const __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(rowBytes));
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
    const std::int32_t count = ends[digits] - first;
    if (count == 0) continue;
    const PieceCycle& cycle = Cycles[prefixLength][digits];
    const std::uint32_t* const group = words + first;
    switch (cycle.pieces) {
      case 1:
        StageCycles<1>(file, cycle, row, group, count);
        break;
      case 3:
        StageCycles<3>(file, cycle, row, group, count);
        break;
      case 5:
        StageCycles<5>(file, cycle, row, group, count);
        break;
      case 7:
        StageCycles<7>(file, cycle, row, group, count);
        break;
      case 9:
        StageCycles<9>(file, cycle, row, group, count);
        break;
      default:
        StageCycles<11>(file, cycle, row, group, count);
        break;
    }
  }
}

// The rows by kept words.
std::int32_t StageKeptRowsAvx2(TextFile& file, std::uint32_t highest,
                               std::int32_t lastVertex, RandomJump rowJump) {
  if (!KeptTablesMade) MakeKeptTables();
  std::int32_t arcCount = 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    const std::int32_t kept = DrawKeptAvx2(highest, from, lastVertex, rowJump, KeptWords);
    char prefix[kMaxPrefix + 1];
    const std::size_t prefixLength = PutRowPrefix(from, prefix);
    StageKeptRowAvx2(file, KeptWords, kept, lastVertex, prefix, prefixLength);
    arcCount += kept;
  }
  return arcCount;
}

// The rows by decades.
std::int32_t StageDecadeRowsAvx2(TextFile& file, std::uint32_t highest,
                                 std::int32_t lastVertex, RandomJump rowJump) {
  if (!DecadeTablesMade) MakeDecadeTables();
  std::int32_t arcCount = 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    char prefix[kMaxPrefix + 1];
    const std::size_t prefixLength = PutRowPrefix(from, prefix);
    arcCount += DrawRowAvx2(highest, lastVertex, rowJump);
    StageRowAvx2(file, from, lastVertex, prefix, prefixLength);
  }
  return arcCount;
}

std::int32_t StageRandomRowsAvx2(TextFile& file, std::uint64_t bound,
                                 std::int32_t lastVertex) {
  const auto highest = static_cast<std::uint32_t>(bound - 1);
  const RandomJump rowJump = RowJump(lastVertex);
  // Decades pay where the rule keeps four TO in ten or more: a decade
  // costs about as much as four lines from the kept words.
  if (bound * 10 < (std::uint64_t{4} << 32)) {
    return StageKeptRowsAvx2(file, highest, lastVertex, rowJump);
  }
  return StageDecadeRowsAvx2(file, highest, lastVertex, rowJump);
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
