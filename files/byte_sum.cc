/*
 * Folds a byte stream into running per-lane sums and compares two such results. Bytes that do not
 * yet fill a group wait in pending, and the stream length modulo the group size tells how many, so
 * no separate counter is kept. AddToByteSum completes a waiting group first, then hands whole
 * groups to the path VectorUnitLevel selects, then stores the rest. A ByteSum must pass through
 * StartByteSum before its first piece.
 */
#include "files/byte_sum.h"

#include <cstring>

#include "files/vector_unit.h"

namespace {

// Copied rather than read through a cast pointer, since a piece may start at an address not
// aligned for a word.
std::uint64_t Word(const unsigned char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// One group of words, one word a lane.
void AddGroup(ByteSum& sum, const unsigned char* group) {
  for (int lane = 0; lane < kByteSumLanes; ++lane) {
    sum.sums[lane] += Word(group + lane * sizeof(std::uint64_t));
    // Takes the sum just updated, so order counts: from zero, 5 then 3 gives sum 8 and weighted 5
    // + 8 = 13, while 3 then 5 gives 8 and 11.
    sum.weighted[lane] += sum.sums[lane];
  }
}

}  // namespace

// The lanes in plain locals, so that the compiler keeps them in registers
// rather than store them through SUM after every word.
void AddByteSumGroupsPortable(ByteSum& sum, const unsigned char* bytes,
                              std::size_t groups) {
  static_assert(kByteSumLanes == 8, "one local a lane");
  std::uint64_t s0 = sum.sums[0];
  std::uint64_t s1 = sum.sums[1];
  std::uint64_t s2 = sum.sums[2];
  std::uint64_t s3 = sum.sums[3];
  std::uint64_t s4 = sum.sums[4];
  std::uint64_t s5 = sum.sums[5];
  std::uint64_t s6 = sum.sums[6];
  std::uint64_t s7 = sum.sums[7];
  std::uint64_t w0 = sum.weighted[0];
  std::uint64_t w1 = sum.weighted[1];
  std::uint64_t w2 = sum.weighted[2];
  std::uint64_t w3 = sum.weighted[3];
  std::uint64_t w4 = sum.weighted[4];
  std::uint64_t w5 = sum.weighted[5];
  std::uint64_t w6 = sum.weighted[6];
  std::uint64_t w7 = sum.weighted[7];
  for (; groups > 0; --groups, bytes += kByteSumGroup) {
    // Evaluated right to left: s0 takes the word, then w0 takes the new s0, as in AddGroup.
    w0 += s0 += Word(bytes);
    w1 += s1 += Word(bytes + 8);
    w2 += s2 += Word(bytes + 16);
    w3 += s3 += Word(bytes + 24);
    w4 += s4 += Word(bytes + 32);
    w5 += s5 += Word(bytes + 40);
    w6 += s6 += Word(bytes + 48);
    w7 += s7 += Word(bytes + 56);
  }
  sum.sums[0] = s0;
  sum.sums[1] = s1;
  sum.sums[2] = s2;
  sum.sums[3] = s3;
  sum.sums[4] = s4;
  sum.sums[5] = s5;
  sum.sums[6] = s6;
  sum.sums[7] = s7;
  sum.weighted[0] = w0;
  sum.weighted[1] = w1;
  sum.weighted[2] = w2;
  sum.weighted[3] = w3;
  sum.weighted[4] = w4;
  sum.weighted[5] = w5;
  sum.weighted[6] = w6;
  sum.weighted[7] = w7;
}

void StartByteSum(ByteSum& sum) { std::memset(&sum, 0, sizeof sum); }

void AddToByteSum(ByteSum& sum, const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  // Read before the length grows, so that it counts only bytes of earlier pieces.
  std::size_t held = sum.length % kByteSumGroup;
  sum.length += size;
  if (held > 0) {
    // With 60 bytes held and a piece of 10, 4 complete the group and 6 go on below.
    const std::size_t taken = size < kByteSumGroup - held ? size : kByteSumGroup - held;
    std::memcpy(sum.pending + held, bytes, taken);
    bytes += taken;
    size -= taken;
    held += taken;
    if (held < kByteSumGroup) return;
    AddGroup(sum, sum.pending);
  }
  const std::size_t groups = size / kByteSumGroup;
  const VectorLevel level = VectorUnitLevel();
  if (level == kAvx512Unit) {
    AddByteSumGroupsAvx512(sum, bytes, groups);
  } else if (level == kAvx2Unit) {
    AddByteSumGroupsAvx2(sum, bytes, groups);
  } else {
    AddByteSumGroupsPortable(sum, bytes, groups);
  }
  bytes += groups * kByteSumGroup;
  size -= groups * kByteSumGroup;
  // Less than a group is left and nothing in pending is still waiting, so the rest goes to its
  // start.
  std::memcpy(sum.pending, bytes, size);
}

bool SameByteSum(const ByteSum& a, const ByteSum& b) {
  if (a.length != b.length) return false;
  // The bytes of a group not yet complete, with zeros after them: the
  // lengths are equal, so both pad alike.
  ByteSum endA = a;
  ByteSum endB = b;
  const std::size_t held = a.length % kByteSumGroup;
  if (held > 0) {
    // Past held, pending may keep bytes of an earlier group; uncleared, they could make equal
    // streams cut differently compare unequal.
    std::memset(endA.pending + held, 0, kByteSumGroup - held);
    std::memset(endB.pending + held, 0, kByteSumGroup - held);
    AddGroup(endA, endA.pending);
    AddGroup(endB, endB.pending);
  }
  for (int lane = 0; lane < kByteSumLanes; ++lane) {
    if (endA.sums[lane] != endB.sums[lane] ||
        endA.weighted[lane] != endB.weighted[lane]) {
      return false;
    }
  }
  return true;
}
