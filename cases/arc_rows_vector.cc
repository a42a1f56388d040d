#include "cases/arc_rows_vector.h"

#include "cases/decimal.h"
#include "files/error_stop.h"
#include "random/random.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VOKGEN_X86_64 1
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstring>

VectorLevel VectorRowsFor(std::int32_t lastVertex) {
  return lastVertex <= kMaxVectorVertex ? VectorUnitLevel() : kNoVectorUnit;
}

#ifdef VOKGEN_X86_64

// What each path's routines may use: compiled for these alone, called only
// where VectorUnitLevel found them.
#define VOKGEN_AVX2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define VOKGEN_AVX512 \
  __attribute__((     \
      target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))

namespace {

// The longest arc line of a vertex up to kMaxVectorVertex: "4096 4095" CR LF.
constexpr std::size_t kMaxPrefix = 5;  // "4096 "
constexpr std::size_t kMaxLine = kMaxPrefix + 4 + 2;
// Text is committed at least this often, so that what lies past the block
// stays within the buffer's slack, with a register's store to spare.
constexpr std::size_t kCommitBytes = std::size_t{16} * 1024;
static_assert(kCommitBytes + std::size_t{2} * 128 <= kTextSlackSize,
              "a commit's text, and the stores past it, fit the slack");

// K draws ahead of a state, for K = 1 .. 64: lane k of a chain starts on
// multiplier[k] * state + increment[k].
struct LaneJumps {
  std::uint32_t multiplier[64];
  std::uint32_t increment[64];
};

constexpr LaneJumps MakeLaneJumps() {
  LaneJumps jumps{};
  for (std::uint32_t k = 0; k < 64; ++k) {
    const RandomJump jump = RandomJumpOf(k + 1);
    jumps.multiplier[k] = jump.multiplier;
    jumps.increment[k] = jump.increment;
  }
  return jumps;
}

alignas(64) constexpr LaneJumps kLaneJumps = MakeLaneJumps();

// The draws of one row at a time. The same n - 1 steps every row, as one.
RandomJump RowJump(std::int32_t lastVertex) {
  return RandomJumpOf(static_cast<std::uint32_t>(lastVertex > 0 ? lastVertex - 1 : 0));
}

// The "from " of row FROM: its digits, then a space.
std::size_t PutPrefix(std::int32_t from, char* out) {
  std::size_t length = FormatDecimal(static_cast<std::uint32_t>(from), out);
  out[length++] = ' ';
  return length;
}

// ---- AVX-512 -------------------------------------------------------------
//
// A row is the whole text of every line FROM TO for TO = 1 .. n, with the
// lines refused (and the one of FROM with itself) squeezed out. For each
// length of the "from " prefix a template holds that whole text as indices
// into a 64-byte table of the row's bytes (the digits, CR, LF, and FROM's
// own digits and space at kPrefixAt), 64 bytes to a piece; and, for each
// byte, which line it belongs to, counted from the piece's first line. A
// piece is looked up in the table, masked by its lines' accept bytes, and
// compressed to its kept bytes.

constexpr int kPrefixAt = 16;
constexpr std::uint8_t kCarriageReturn = 10;
constexpr std::uint8_t kLineFeed = 11;
constexpr std::uint8_t kNoByte = 12;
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
    put(kCarriageReturn, to);
    put(kLineFeed, to);
    row.lineEnds[to] = static_cast<std::uint32_t>(at);
  }
  // The last piece runs on into a line past the last, never accepted.
  while (at % 64 != 0) put(kNoByte, lastVertex + 1);
  row.builtLines = lastVertex;
}

VOKGEN_AVX512
std::int32_t DrawRowAvx512(std::uint32_t highest, std::int32_t from,
                           std::int32_t lastVertex, RandomJump rowJump) {
  const std::uint32_t state = RandomState;
  const __m512i start = _mm512_set1_epi32(static_cast<int>(state));
  const auto* const multipliers = reinterpret_cast<const __m512i*>(kLaneJumps.multiplier);
  const auto* const increments = reinterpret_cast<const __m512i*>(kLaneJumps.increment);
  // Four chains of sixteen lanes, 64 draws a step.
  __m512i chains[4];
  for (int k = 0; k < 4; ++k) {
    chains[k] =
        _mm512_add_epi32(_mm512_mullo_epi32(start, _mm512_load_si512(multipliers + k)),
                         _mm512_load_si512(increments + k));
  }
  const __m512i stepMultiplier =
      _mm512_set1_epi32(static_cast<int>(kLaneJumps.multiplier[63]));
  const __m512i stepIncrement =
      _mm512_set1_epi32(static_cast<int>(kLaneJumps.increment[63]));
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
  RandomState = state * rowJump.multiplier + rowJump.increment;
  std::memmove(AcceptBytes + from + 1, AcceptBytes + from,
               static_cast<std::size_t>(lastVertex - from));
  AcceptBytes[from] = 0;
  std::memset(AcceptBytes + lastVertex + 1, 0, 64);
  return count;
}

VOKGEN_AVX512
void StageRowAvx512(TextFile& file, const RowTemplate& row, std::int32_t lastVertex,
                    const char* prefix, std::size_t prefixLength) {
  alignas(64) std::uint8_t tableBytes[64] = {'0', '1', '2', '3',  '4',  '5', '6',
                                             '7', '8', '9', '\r', '\n', 0};
  std::memcpy(tableBytes + kPrefixAt, prefix, prefixLength);
  const __m512i table = _mm512_load_si512(tableBytes);
  // Pieces a commit apart: few, so that what runs past a block is short
  // to move down when the block is handed over.
  constexpr std::int32_t kPiecesPerCommit = 64;
  static_assert(std::size_t{kPiecesPerCommit} * 64 <= kCommitBytes,
                "a commit's text fits the slack");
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

// ---- AVX2 ----------------------------------------------------------------
//
// The draws in two chains of eight lanes give a bit for each TO. The lines
// are then written a decade of TO at a time: the ten lines FROM 10q+r share
// "from " and the digits of q, and differ in r alone, so each is one
// 16-byte store of that shared start ORed with r's digit and CR LF.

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
// For sparse rows, line by line: the digits of TO and CR LF placed after
// a prefix of each length, and the whole line's length.
alignas(16) char ToTexts[kMaxPrefix + 1][kMaxVectorVertex + 1][16];
std::uint8_t LineLengths[kMaxPrefix + 1][kMaxVectorVertex + 1];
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
  for (std::int32_t to = 1; to <= lastVertex; ++to) {
    char* const text = ToTexts[prefix][to];
    std::size_t length =
        prefix + FormatDecimal(static_cast<std::uint32_t>(to), text + prefix);
    text[length++] = '\r';
    text[length++] = '\n';
    LineLengths[prefix][to] = static_cast<std::uint8_t>(length);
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
  const auto* const multipliers = reinterpret_cast<const __m256i*>(kLaneJumps.multiplier);
  const auto* const increments = reinterpret_cast<const __m256i*>(kLaneJumps.increment);
  __m256i chains[4];
  for (int k = 0; k < 4; ++k) {
    chains[k] = _mm256_xor_si256(
        _mm256_add_epi32(_mm256_mullo_epi32(start, _mm256_load_si256(multipliers + k)),
                         _mm256_load_si256(increments + k)),
        flip);
  }
  const __m256i stepMultiplier =
      _mm256_set1_epi32(static_cast<int>(kLaneJumps.multiplier[31]));
  const __m256i stepIncrement =
      _mm256_set1_epi32(static_cast<int>(kLaneJumps.increment[31]));
  // A state above the limit is refused.
  const __m256i limit =
      _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(highest)), flip);
  const std::int32_t draws = lastVertex - 1;
  auto* const bits = reinterpret_cast<char*>(DrawBits);
  // The four compares packed to bytes come in the order of the dwords
  // 0 4 1 5 2 6 3 7 of draw order; this puts them back.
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
  RandomState = state * rowJump.multiplier + rowJump.increment;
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

// Ten draw bits from bit AT on; AT may be -1 or -2, with nothing below
// bit 0.
VOKGEN_AVX2 inline std::uint32_t TenDrawBitsAt(std::uint32_t bit) {
  std::uint64_t word = 0;
  std::memcpy(&word, reinterpret_cast<const char*>(DrawBits) + bit / 8, sizeof word);
  return static_cast<std::uint32_t>(word >> (bit % 8)) & 0x3FFU;
}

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

// The TO of the draws set in BITS, each at BASE plus its bit's place.
VOKGEN_AVX2 inline char* StageBits(char* cursor, __m128i start, std::size_t prefixLength,
                                   std::uint64_t bits, std::size_t base) {
  const auto* const texts =
      reinterpret_cast<const __m128i*>(ToTexts[prefixLength]) + base;
  const std::uint8_t* const lengths = LineLengths[prefixLength] + base;
  for (; bits != 0; bits = _blsr_u64(bits)) {
    const std::size_t at = _tzcnt_u64(bits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cursor),
                     _mm_or_si128(start, _mm_load_si128(texts + at)));
    cursor += lengths[at];
  }
  return cursor;
}

// The same where every line is LINE bytes long.
VOKGEN_AVX2 inline char* StageEvenBits(char* cursor, __m128i start,
                                       std::size_t prefixLength, std::uint64_t bits,
                                       std::size_t base, std::size_t line) {
  const auto* const texts =
      reinterpret_cast<const __m128i*>(ToTexts[prefixLength]) + base;
  for (; bits != 0; bits = _blsr_u64(bits)) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cursor),
                     _mm_or_si128(start, _mm_load_si128(texts + _tzcnt_u64(bits))));
    cursor += line;
  }
  return cursor;
}

// A row with many refusals, line by line from its draw bits: draw D is TO
// D + 1 below FROM and D + 2 above it.
VOKGEN_AVX2
void StageSparseRowAvx2(TextFile& file, std::int32_t from, std::int32_t lastVertex,
                        __m128i start, std::size_t prefixLength) {
  // Up to 64 lines a word; commits far enough apart and often enough.
  constexpr std::size_t kWordsPerCommit = kCommitBytes / (64 * kMaxLine);
  const auto draws = static_cast<std::size_t>(lastVertex - 1);
  const auto gap = static_cast<std::size_t>(from - 1);  // the first draw past FROM
  const std::size_t words = (draws + 63) / 64;
  char* cursor = TextCursor(file);
  for (std::size_t i = 0; i < words; ++i) {
    std::uint64_t word = DrawBits[i];
    const std::size_t first = 64 * i;
    if (first + 64 > draws) word = _bzhi_u64(word, static_cast<unsigned>(draws - first));
    std::uint64_t below = 0;
    if (gap >= first + 64) {
      below = ~std::uint64_t{0};
    } else if (gap > first) {
      below = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(gap - first));
    }
    // Lines of one length across the word, the common case, need no
    // lengths looked up.
    const std::uint8_t* const lengths = LineLengths[prefixLength];
    const std::size_t line = lengths[first + 1];
    if (line == lengths[std::min<std::size_t>(first + 65, draws + 1)]) {
      cursor = StageEvenBits(cursor, start, prefixLength, word & below, first + 1, line);
      cursor = StageEvenBits(cursor, start, prefixLength, word & ~below, first + 2, line);
    } else {
      cursor = StageBits(cursor, start, prefixLength, word & below, first + 1);
      cursor = StageBits(cursor, start, prefixLength, word & ~below, first + 2);
    }
    if (i % kWordsPerCommit == kWordsPerCommit - 1) {
      CheckStep(CommitText(file, cursor), kWriteScratchArcs);
      cursor = TextCursor(file);
    }
  }
  CheckStep(CommitText(file, cursor), kWriteScratchArcs);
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
    StageSparseRowAvx2(file, from, lastVertex, start, prefixLength);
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

}  // namespace

std::int32_t StageRandomRowsAvx512(TextFile& file, std::uint64_t bound,
                                   std::int32_t lastVertex) {
  const auto highest = static_cast<std::uint32_t>(bound - 1);
  const RandomJump rowJump = RowJump(lastVertex);
  std::int32_t arcCount = 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    char prefix[kMaxPrefix + 1];
    const std::size_t prefixLength = PutPrefix(from, prefix);
    RowTemplate& row = Templates[prefixLength];
    ExtendTemplate(row, prefixLength, lastVertex);
    arcCount += DrawRowAvx512(highest, from, lastVertex, rowJump);
    StageRowAvx512(file, row, lastVertex, prefix, prefixLength);
  }
  return arcCount;
}

std::int32_t StageRandomRowsAvx2(TextFile& file, std::uint64_t bound,
                                 std::int32_t lastVertex) {
  const auto highest = static_cast<std::uint32_t>(bound - 1);
  const RandomJump rowJump = RowJump(lastVertex);
  if (!LineEndsMade) MakeLineEnds();
  std::int32_t arcCount = 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
    char prefix[kMaxPrefix + 1];
    const std::size_t prefixLength = PutPrefix(from, prefix);
    if (DecadeTextsFor[prefixLength] != lastVertex)
      MakeDecadeTexts(prefixLength, lastVertex);
    const std::int32_t accepted = DrawRowAvx2(highest, lastVertex, rowJump);
    StageRowAvx2(file, from, lastVertex, prefix, prefixLength, accepted);
    arcCount += accepted;
  }
  return arcCount;
}

#else

// Never called where VectorUnitLevel offers no path.
std::int32_t StageRandomRowsAvx512(TextFile& /*file*/, std::uint64_t /*bound*/,
                                   std::int32_t /*lastVertex*/) {
  return 0;
}
std::int32_t StageRandomRowsAvx2(TextFile& /*file*/, std::uint64_t /*bound*/,
                                 std::int32_t /*lastVertex*/) {
  return 0;
}

#endif
