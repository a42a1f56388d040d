#include "hash/byte_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cpu/vector_unit.h"
#include "tests/test_support.h"

namespace {

constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15U;

ByteDigest HashInPieces(const ByteHashPath& path, const std::string& bytes,
                        std::size_t piece, std::uint64_t seed = kSeed) {
  ByteHash hash{};
  path.start(hash, seed);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    path.add(hash, bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return path.digest(hash);
}

ByteDigest HashOf(const std::string& bytes, std::uint64_t seed = kSeed) {
  return HashInPieces(kByteHashPortable, bytes, bytes.size() + 1, seed);
}

bool Same(const ByteDigest& a, const ByteDigest& b) {
  return a.low == b.low && a.high == b.high;
}

// Arc lines, as the scratch file holds them.
std::string Staged(int lines) {
  std::string bytes;
  for (int k = 1; k <= lines; ++k) {
    bytes += std::to_string(k % 997 + 1) + " " + std::to_string(k % 991 + 2) + "\r\n";
  }
  return bytes;
}

struct Path {
  const char* name;
  VectorLevel level;
  const ByteHashPath* path;
};

void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }

class ByteHashPathTest : public testing::TestWithParam<Path> {
 protected:
  void SetUp() override {
    if (VectorUnitLevel() < GetParam().level) {
      GTEST_SKIP() << "this CPU (or build) has no " << GetParam().name;
    }
  }
};

// Every path the CPU offers, the portable one always, gives the portable
// path's digest for the same bytes however they are cut, pieces of
// changing sizes and empty ones among them.
TEST_P(ByteHashPathTest, PiecesOfAnySizeGiveThePortableDigest) {
  const ByteHashPath& path = *GetParam().path;
  EXPECT_EQ(&ByteHashPathFor(GetParam().level), &path);
  for (const std::string& bytes :
       {std::string(), std::string(1, '\0'), Staged(5), Staged(300), Staged(40000)}) {
    SCOPED_TRACE(bytes.size());
    const ByteDigest whole = HashOf(bytes);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{240},
          std::size_t{1024}, std::size_t{4096}, std::size_t{65537},
          std::size_t{262144}}) {
      SCOPED_TRACE(piece);
      EXPECT_TRUE(Same(HashInPieces(path, bytes, piece), whole));
    }
    ByteHash hash{};
    path.start(hash, kSeed);
    std::size_t at = 0;
    for (std::size_t piece = 0; at < bytes.size(); piece = (piece * 7 + 3) % 5000) {
      const std::size_t size = std::min(piece, bytes.size() - at);
      path.add(hash, bytes.data() + at, size);
      at += size;
    }
    EXPECT_TRUE(Same(path.digest(hash), whole));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, ByteHashPathTest,
                         testing::Values(Path{"portable", kNoVectorUnit,
                                              &kByteHashPortable},
                                         Path{"AVX2", kAvx2Unit, &kByteHashAvx2},
                                         Path{"AVX-512", kAvx512Unit, &kByteHashAvx512}),
                         [](const testing::TestParamInfo<Path>& info) {
                           return std::string(info.param.level == kNoVectorUnit
                                                  ? "Portable"
                                              : info.param.level == kAvx2Unit ? "Avx2"
                                                                              : "Avx512");
                         });

// The changes of a staged file that a sum of words in lanes modulo 2^64
// let through, and the plain ones: each gives another digest.
TEST(ByteHashTest, ChangedBytesGiveAnotherDigest) {
  const std::string staged = Staged(400000);  // over 3 MiB
  const std::size_t size = staged.size();
  std::vector<std::pair<std::string, std::string>> changed;
  for (const std::size_t apart :
       {std::size_t{8}, std::size_t{64}, std::size_t{128}, std::size_t{1024},
        std::size_t{4096}, std::size_t{65536}, std::size_t{1048576}}) {
    std::string flipped = staged;
    flipped[7] = static_cast<char>(flipped[7] ^ 0x80);
    flipped[7 + apart] = static_cast<char>(flipped[7 + apart] ^ 0x80);
    changed.emplace_back("top bits flipped " + std::to_string(apart) + " apart", flipped);
    std::string upDown = staged;
    upDown[7] = static_cast<char>(upDown[7] + 1);
    upDown[7 + apart] = static_cast<char>(upDown[7 + apart] - 1);
    changed.emplace_back("a byte up, another down " + std::to_string(apart) + " apart",
                         upDown);
    std::string moments = staged;
    moments[9] = static_cast<char>(moments[9] + 1);
    moments[9 + apart] = static_cast<char>(moments[9 + apart] - 2);
    moments[9 + 2 * apart] = static_cast<char>(moments[9 + 2 * apart] + 1);
    changed.emplace_back("+1 -2 +1 " + std::to_string(apart) + " apart", moments);
  }
  std::string swappedWords = staged;
  std::swap_ranges(swappedWords.begin() + 64, swappedWords.begin() + 72,
                   swappedWords.begin() + 128);
  changed.emplace_back("two aligned words swapped", swappedWords);
  std::string swappedBlocks = staged;
  std::swap_ranges(swappedBlocks.begin(), swappedBlocks.begin() + 4096,
                   swappedBlocks.begin() + 8192);
  changed.emplace_back("two blocks swapped", swappedBlocks);
  std::string zeros = staged;
  std::fill(zeros.begin() + 1000, zeros.begin() + 5000, '\0');
  changed.emplace_back("a run of zeros", zeros);
  std::string regrown = "build notes\n" + std::string(size / 2, '\0');
  regrown += staged.substr(regrown.size());
  changed.emplace_back("truncated and regrown", regrown);
  std::string flipped = staged;
  flipped[size / 3] = static_cast<char>(flipped[size / 3] ^ 1);
  changed.emplace_back("one bit flipped", flipped);
  changed.emplace_back("one NUL longer", staged + std::string(1, '\0'));
  changed.emplace_back("cut short", staged.substr(0, size - 3));
  const ByteDigest good = HashOf(staged);
  for (const auto& [what, bytes] : changed) {
    SCOPED_TRACE(what);
    ASSERT_EQ(bytes.size() == size, what.find("longer") == std::string::npos &&
                                        what.find("short") == std::string::npos);
    EXPECT_FALSE(Same(HashOf(bytes), good));
    EXPECT_FALSE(Same(HashInPieces(kByteHashPortable, bytes, 4096), good));
  }
}

// The seed keys the digest: the same bytes under two seeds, or under a
// seed one bit away, give unrelated digests, so no change that leaves one
// run's digest alone is known to leave another's.
TEST(ByteHashTest, SeedKeysTheDigest) {
  const std::string bytes = Staged(1000);
  const ByteDigest one = HashOf(bytes, kSeed);
  const ByteDigest other = HashOf(bytes, kSeed ^ 1U);
  EXPECT_NE(one.low, other.low);
  EXPECT_NE(one.high, other.high);
  EXPECT_TRUE(Same(HashOf(bytes, kSeed), one));
}

// One seed for the whole run, the same at every call.
TEST(ByteHashTest, RunSeedIsChosenOnce) { EXPECT_EQ(RunHashSeed(), RunHashSeed()); }

// Writes this process's seed to PATH and ends it.
[[noreturn]] void WriteSeedAndExit(const std::string& path) {
  const std::uint64_t seed = RunHashSeed();
  std::FILE* const file = std::fopen(path.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(&seed, sizeof seed, 1, file) == 1;
  std::_Exit(file != nullptr && std::fclose(file) == 0 && written ? 0 : 1);
}

std::uint64_t SeedIn(const std::string& path) {
  std::uint64_t seed = 0;
  std::FILE* const file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  if (std::fread(&seed, sizeof seed, 1, file) != 1) seed = 0;
  std::fclose(file);
  return seed;
}

// Each run draws its own: a neighbour cannot know it from another run (two
// equal draws of 64 bits would come once in 2^64). Each run is this test
// again in a process of its own (a death test's child, started afresh),
// which finds where to put its seed in its environment.
TEST(ByteHashDeathTest, RunsDrawSeedsOfTheirOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const given = std::getenv("VOKGEN_TEST_SEED_DIR");
  std::unique_ptr<TempDir> made;
  if (given == nullptr) {
    made = std::make_unique<TempDir>();
    ASSERT_EQ(setenv("VOKGEN_TEST_SEED_DIR", made->path().c_str(), 1), 0);
  }
  const std::string dir = given != nullptr ? given : made->path();
  EXPECT_EXIT(WriteSeedAndExit(dir + "/one"), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(WriteSeedAndExit(dir + "/other"), testing::ExitedWithCode(0), "");
  unsetenv("VOKGEN_TEST_SEED_DIR");
  const std::uint64_t one = SeedIn(dir + "/one");
  EXPECT_NE(one, 0U);
  EXPECT_NE(one, SeedIn(dir + "/other"));
}

// A path whose digests are set by the test, to show that both halves are
// compared.
ByteDigest FixedDigest(const ByteHash& hash) {
  ByteDigest digest{};
  std::memcpy(&digest, hash.state, sizeof digest);
  return digest;
}
void NoStart(ByteHash& /*hash*/, std::uint64_t /*seed*/) {}
void NoAdd(ByteHash& /*hash*/, const char* /*data*/, std::size_t /*size*/) {}
const ByteHashPath kFixedPath = {NoStart, NoAdd, FixedDigest};

TEST(ByteHashTest, DigestsAreComparedOnAll128Bits) {
  const auto withDigest = [](std::uint64_t low, std::uint64_t high) {
    ByteHash hash{};
    const ByteDigest digest{low, high};
    std::memcpy(hash.state, &digest, sizeof digest);
    hash.path = &kFixedPath;
    return hash;
  };
  const ByteHash base = withDigest(1, 2);
  EXPECT_TRUE(SameByteHash(base, withDigest(1, 2)));
  EXPECT_FALSE(SameByteHash(base, withDigest(1, 3))) << "the high half";
  EXPECT_FALSE(SameByteHash(base, withDigest(0, 2))) << "the low half";
}

// What the run calls hashes by the path it was started with and compares
// whole digests.
TEST(ByteHashTest, RunHashComparesDigests) {
  const std::string bytes = Staged(3000);
  ByteHash a{};
  ByteHash b{};
  StartByteHash(a, ByteHashPathFor(VectorUnitLevel()), kSeed);
  StartByteHash(b, ByteHashPathFor(VectorUnitLevel()), kSeed);
  AddToByteHash(a, bytes.data(), bytes.size());
  AddToByteHash(b, bytes.data(), 1000);
  AddToByteHash(b, bytes.data() + 1000, bytes.size() - 1000);
  EXPECT_TRUE(SameByteHash(a, b));
  AddToByteHash(b, "", 0);
  EXPECT_TRUE(SameByteHash(a, b));
  AddToByteHash(b, "x", 1);
  EXPECT_FALSE(SameByteHash(a, b));
}

}  // namespace
