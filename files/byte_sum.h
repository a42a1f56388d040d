// A running checksum of a stream of bytes, fed in pieces of any size: the
// same bytes give the same sum however they are cut, and a hole, other
// bytes, bytes moved or a different length give another sum.
//
//   StartByteSum(sum)              an empty stream.
//   AddToByteSum(sum, data, size)  the next SIZE bytes of the stream.
//   SameByteSum(a, b)              whether two streams had the same bytes.
//
// The stream is taken as 64-bit words in eight lanes, word k in lane k % 8;
// each lane keeps the sum of its words and the sum of those sums (a
// Fletcher sum, mod 2^64), so that a word's place counts as well as its
// value. It only ever compares two sums made by the same run, so the order
// of bytes in a word is the machine's own. Additions only, in independent
// lanes: fast in plain C++ at any optimization level, and in vector
// registers where the CPU has them (vector_unit.h).
#ifndef VOKGEN_FILES_BYTE_SUM_H_
#define VOKGEN_FILES_BYTE_SUM_H_

#include <cstddef>
#include <cstdint>

constexpr int kByteSumLanes = 8;
constexpr std::size_t kByteSumGroup = kByteSumLanes * sizeof(std::uint64_t);

struct ByteSum {
  std::uint64_t sums[kByteSumLanes];
  std::uint64_t weighted[kByteSumLanes];
  std::uint64_t length;
  // The start of a group of words that a piece ended inside.
  unsigned char pending[kByteSumGroup];
};

void StartByteSum(ByteSum& sum);
void AddToByteSum(ByteSum& sum, const char* data, std::size_t size);
bool SameByteSum(const ByteSum& a, const ByteSum& b);

// GROUPS whole groups of kByteSumGroup bytes added to the lanes, in plain
// C++: the path every vector path (vector_unit.h) must match.
void AddByteSumGroupsPortable(ByteSum& sum, const unsigned char* bytes,
                              std::size_t groups);

#endif  // VOKGEN_FILES_BYTE_SUM_H_
