// The rows of a random rule in the target's baseline instruction set, for
// every machine: the reference the vector writers match, and the writer
// of any graph larger than they take. A row's draws are taken a word of
// bits at a time, before any of it is staged, so that no draw waits on a
// store, and the lines are then staged from the bits. The draws take
// SSE2 registers where the baseline has them (every x86-64: a draw in
// about a third of the time of the scalar lanes), else scalar lanes.
#include "random/random.h"
#if defined(__SSE2__)
#include "random/draw_bits_sse2.h"
#endif
#include "rows/arc_row_text.h"
#include "rows/arc_rows.h"

namespace {

// A bit for each draw of the row being written. Static, like the file
// buffers: on the stack it would end a run under a small stack limit.
std::uint64_t DrawBits[(kMaxVertex + 63) / 64];

// The bits set, counted in the word itself: the baseline instruction set
// has no count, and the compiler's stand-in is a call into its runtime
// library, which the program would then have to load.
std::int32_t CountBits(const std::uint64_t* bits, std::int32_t draws) {
  std::uint64_t count = 0;
  for (std::int32_t i = 0; i < (draws + 63) / 64; ++i) {
    std::uint64_t word = bits[i];
    word -= (word >> 1) & 0x5555555555555555U;
    word = (word & 0x3333333333333333U) + ((word >> 2) & 0x3333333333333333U);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0FU;
    count += (word * 0x0101010101010101U) >> 56;
  }
  return static_cast<std::int32_t>(count);
}

std::int32_t StageRandomRowsPortable(TextFile& file, std::uint64_t bound,
                                     std::int32_t lastVertex) {
  PrepareRowText(1, lastVertex);
  const std::int32_t draws = lastVertex - 1;
  std::int32_t arcCount = 0;
  for (std::int32_t from = 1; from <= lastVertex; ++from) {
#if defined(__SSE2__)
    RandomDrawBitsSse2(bound, draws, DrawBits);
#else
    RandomDrawBits<kRandomLanes>(bound, draws, DrawBits);
#endif
    const std::int32_t accepted = CountBits(DrawBits, draws);
    // Runs of accepted lines pay from about nine lines in ten.
    StageRowBits(file, from, lastVertex, DrawBits,
                 std::int64_t{accepted} * 10 >= std::int64_t{draws} * 9);
    arcCount += accepted;
  }
  return arcCount;
}

}  // namespace

const ArcRowWriter kArcRowsPortable = {"portable", kNoVectorUnit, kMaxVertex,
                                       StageRandomRowsPortable};
