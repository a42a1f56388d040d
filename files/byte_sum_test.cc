#include "files/byte_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "files/vector_unit.h"

namespace {

ByteSum SumInPieces(const std::string& bytes, std::size_t piece) {
  ByteSum sum{};
  StartByteSum(sum);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    AddToByteSum(sum, bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return sum;
}

ByteSum SumOf(const std::string& bytes) { return SumInPieces(bytes, bytes.size() + 1); }

// Arc lines, as the scratch file holds them.
std::string Staged(int lines) {
  std::string bytes;
  for (int k = 1; k <= lines; ++k) {
    bytes += std::to_string(k % 997 + 1) + " " + std::to_string(k % 991 + 2) + "\r\n";
  }
  return bytes;
}

TEST(ByteSumTest, PiecesOfAnySizeGiveTheSum) {
  const std::string bytes = Staged(3000);
  const ByteSum whole = SumOf(bytes);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{3}, std::size_t{8}, kByteSumGroup - 1, kByteSumGroup,
        kByteSumGroup + 1, std::size_t{4096}, std::size_t{65537}}) {
    SCOPED_TRACE(piece);
    EXPECT_TRUE(SameByteSum(SumInPieces(bytes, piece), whole));
  }
  // Pieces of changing sizes, some of them empty.
  ByteSum sum{};
  StartByteSum(sum);
  std::size_t at = 0;
  for (std::size_t piece = 0; at < bytes.size(); piece = (piece * 7 + 3) % 50) {
    const std::size_t size = std::min(piece, bytes.size() - at);
    AddToByteSum(sum, bytes.data() + at, size);
    at += size;
  }
  EXPECT_TRUE(SameByteSum(sum, whole));
}

TEST(ByteSumTest, EmptyStreamsAgree) {
  EXPECT_TRUE(SameByteSum(SumOf(""), SumOf("")));
  EXPECT_FALSE(SameByteSum(SumOf(""), SumOf(std::string(1, '\0'))));
}

// The ways a staged file read back can differ from what was staged.
TEST(ByteSumTest, ChangedBytesGiveAnotherSum) {
  const std::string staged = Staged(5000);
  const std::size_t size = staged.size();
  std::vector<std::pair<const char*, std::string>> changed;
  // A neighbour's `>`: its text at the start, a hole up to where the
  // staging went on, the rest as staged.
  std::string regrown = "build notes\n" + std::string(size / 2, '\0');
  regrown += staged.substr(regrown.size());
  changed.emplace_back("truncated and regrown", regrown);
  changed.emplace_back("all NUL bytes", std::string(size, '\0'));
  std::string flipped = staged;
  flipped[size / 3] ^= 1;
  changed.emplace_back("one bit flipped", flipped);
  std::string rewritten = staged;
  rewritten.replace(0, 4, "9 9\r");
  changed.emplace_back("same-length rewrite", rewritten);
  std::string swappedWords = staged;
  std::swap_ranges(swappedWords.begin(), swappedWords.begin() + 8,
                   swappedWords.begin() + kByteSumGroup);
  changed.emplace_back("two words of one lane swapped", swappedWords);
  std::string swappedLines = staged;
  swappedLines.replace(0, 10, staged.substr(5, 5) + staged.substr(0, 5));
  changed.emplace_back("two lines swapped", swappedLines);
  changed.emplace_back("one byte longer", staged + "\n");
  changed.emplace_back("one NUL longer", staged + std::string(1, '\0'));
  changed.emplace_back("cut short", staged.substr(0, size - 3));
  const ByteSum good = SumOf(staged);
  for (const auto& [what, bytes] : changed) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(SameByteSum(SumOf(bytes), good));
    EXPECT_FALSE(SameByteSum(SumInPieces(bytes, 4096), good));
  }
}

// A word's place counts, not only its value: the same words in another
// order within a lane, the weakness of a plain sum.
TEST(ByteSumTest, PlaceOfAWordCounts) {
  const std::string gap(kByteSumGroup - 8, '-');
  const std::string a = std::string(8, 'a') + gap + std::string(8, 'b');
  const std::string b = std::string(8, 'b') + gap + std::string(8, 'a');
  EXPECT_FALSE(SameByteSum(SumOf(a), SumOf(b)));
}

// Each vector path the CPU offers adds the groups as the portable path does;
// a path it lacks is skipped, and says so.
TEST(ByteSumTest, VectorPathsMatchThePortablePath) {
  const std::string bytes = Staged(4000) + "build notes" + std::string(333, '\0');
  const std::size_t groups = bytes.size() / kByteSumGroup;
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  ByteSum portable{};
  StartByteSum(portable);
  portable.sums[3] = 0xFEDCBA9876543210U;  // a sum already under way
  ByteSum vector = portable;
  AddByteSumGroupsPortable(portable, data, groups);
  struct Path {
    const char* name;
    VectorLevel level;
    void (*add)(ByteSum&, const unsigned char*, std::size_t);
  };
  const Path paths[] = {{"AVX2", kAvx2Unit, AddByteSumGroupsAvx2},
                        {"AVX-512", kAvx512Unit, AddByteSumGroupsAvx512}};
  std::string skipped;
  for (const Path& path : paths) {
    if (VectorUnitLevel() < path.level) {
      skipped += std::string(skipped.empty() ? "" : ", ") + path.name;
      continue;
    }
    SCOPED_TRACE(path.name);
    ByteSum sum = vector;
    path.add(sum, data, groups);
    for (int lane = 0; lane < kByteSumLanes; ++lane) {
      EXPECT_EQ(sum.sums[lane], portable.sums[lane]) << lane;
      EXPECT_EQ(sum.weighted[lane], portable.weighted[lane]) << lane;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "this CPU (or build) has no " << skipped;
}

}  // namespace
