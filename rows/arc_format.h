// The text of an arc list, byte for byte, in one place.
//
// The scratch file holds one line an arc: FROM in decimal, a space, TO in
// decimal, and the line end; the planted pair's two lines come first.
// The case file holds the count line, the arc count in decimal and the
// line end, then the staged lines as they were staged, less the last
// line's end, which the copy-back holds back: the file ends with the last
// digit of its last arc, and with no arcs it is the count line alone.
//
//   kLineEnd, kLineEndSize   the line end, CR LF, on every platform.
//   PutLineEnd(out)          puts it at OUT; returns where it ends.
//   PutCountLine(count, out) puts the count line at OUT, which has room for
//                            kLongestCountLine bytes; returns where it ends.
//   kHeldBackSize            the staged bytes the case file never gets: the
//                            last line's end.
//   kMaxVertex, kLongestArcLine
//                            the highest vertex number (16 bits), and the
//                            longest arc line, its line end included.
#ifndef VOKGEN_ROWS_ARC_FORMAT_H_
#define VOKGEN_ROWS_ARC_FORMAT_H_

#include <cstddef>
#include <cstdint>

#include "rows/decimal.h"

constexpr char kLineEnd[] = {'\r', '\n'};
constexpr std::size_t kLineEndSize = sizeof kLineEnd;
constexpr std::size_t kHeldBackSize = kLineEndSize;
constexpr std::size_t kLongestCountLine = kMaxDecimalDigits + kLineEndSize;
constexpr std::int32_t kMaxVertex = 65535;
constexpr std::size_t kMaxVertexDigits = DecimalLength(kMaxVertex);
constexpr std::size_t kLongestArcLine = 2 * kMaxVertexDigits + 1 + kLineEndSize;

inline char* PutLineEnd(char* out) {
  out[0] = kLineEnd[0];
  out[1] = kLineEnd[1];
  return out + kLineEndSize;
}

inline char* PutCountLine(std::uint32_t count, char* out) {
  return PutLineEnd(out + FormatDecimal(count, out));
}

#endif  // VOKGEN_ROWS_ARC_FORMAT_H_
