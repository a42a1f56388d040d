// The row writers, each through the real arc list: against a reference of
// the test's own, and writing the program's three case files.
#include "rows/arc_rows.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "cases/arc_list.h"
#include "cases/case_file.h"
#include "cases/case_set.h"
#include "cpu/vector_unit.h"
#include "random/random.h"
#include "tests/case_digests.h"
#include "tests/same_bytes.h"
#include "tests/test_support.h"

#if VOKGEN_HAVE_EMULATED_UNIT
#include "tests/emulated_rows.h"
#endif

// How a parameter of the table is shown when a test of it fails or skips:
// by name, not by address.
void PrintTo(const ArcRowWriter* rows, std::ostream* out) { *out << rows->name; }

namespace {

// Every writer, the vector ones native (run where the CPU offers them) and
// emulated (run everywhere).
const ArcRowWriter* const kWriters[] = {
    &kArcRowsPortable,     &kArcRowsAvx2,           &kArcRowsAvx512,
#if VOKGEN_HAVE_EMULATED_UNIT
    &kArcRowsAvx2Emulated, &kArcRowsAvx512Emulated,
#endif
};

std::string WriterName(const ArcRowWriter* rows) {
#if VOKGEN_HAVE_EMULATED_UNIT
  if (rows == &kArcRowsAvx2Emulated) return "Avx2Emulated";
  if (rows == &kArcRowsAvx512Emulated) return "Avx512Emulated";
#endif
  return rows == &kArcRowsAvx512 ? "Avx512" : rows == &kArcRowsAvx2 ? "Avx2" : "Portable";
}

// Skips the test where this CPU, or this build, has not the writer.
#define SKIP_UNLESS_OFFERED(rows)                                           \
  if (VectorUnitLevel() < (rows).level || (rows).largest < 0) {             \
    GTEST_SKIP() << "this CPU, or this build (VOKGEN_VECTOR_PATH), has no " \
                 << (rows).name;                                            \
  }

struct Written {
  std::string bytes;    // the whole case file
  std::uint32_t state;  // the generator's, after the arc list
};

Written Write(const ArcRowWriter& rows, std::uint16_t vertexCount, bool plantPair,
              ArcRule rule, const TempDir& dir) {
  const WorkingDirectory inside(dir.path());
  EXPECT_EQ(CreateTextFile(CaseFile, "case.in"), 0);
  ResetRandom();
  WriteArcListWith(rows, vertexCount, plantPair, rule);
  const std::uint32_t state = RandomState;
  EXPECT_EQ(CloseOutputFile(CaseFile), 0);
  return {ReadFile(dir.File("case.in")), state};
}

// The case file the random rule of THRESHOLD gives, made by the test's own
// plain code, sharing nothing with the writers but the generator: one
// RandomBelow a pair, in row order, each line by std::to_chars.
Written Reference(std::uint16_t vertexCount, bool plantPair, std::uint16_t threshold) {
  std::string lines;
  std::int64_t count = 0;
  char text[32];
  const auto line = [&](std::int32_t from, std::int32_t to) {
    char* p = std::to_chars(text, text + sizeof text, from).ptr;
    *p++ = ' ';
    p = std::to_chars(p, text + sizeof text, to).ptr;
    if (count > 0) lines += "\r\n";
    lines.append(text, p);
    ++count;
  };
  std::int32_t last = vertexCount;
  if (plantPair) {
    line(vertexCount - 1, vertexCount);
    line(vertexCount, vertexCount - 1);
    last -= 2;
  }
  ResetRandom();
  for (std::int32_t from = 1; from <= last; ++from) {
    for (std::int32_t to = 1; to <= last; ++to) {
      if (to != from && RandomBelow(100) < threshold) line(from, to);
    }
  }
  return {std::to_string(count) + "\r\n" + lines, RandomState};
}

struct Rule {
  std::uint16_t threshold;
  ArcRule byWriter;  // the rule the writers take a row at a time
};

void PrintTo(const Rule* rule, std::ostream* out) {
  *out << "threshold " << rule->threshold;
}

// 20, 50 and 99 are the thresholds of the three cases the program writes.
const Rule kRules[] = {
    {1, RandomArcRule<1>},   {20, RandomArcRule<20>},   {50, RandomArcRule<50>},
    {99, RandomArcRule<99>}, {100, RandomArcRule<100>},
};

class ArcRowsTest
    : public testing::TestWithParam<std::tuple<const ArcRowWriter*, const Rule*>> {};

// Every writer this CPU offers, the portable one and the emulated ones
// always, writes what the reference writes, and leaves the generator where
// it does: small graphs, the steps of the digits, of a register's lanes and
// of a 64-byte piece or word, the program's own size, the largest graph a
// vector writer takes and one past it, and vertex numbers of five digits,
// with the planted pair and without.
TEST_P(ArcRowsTest, RowsAreThoseOfTheReference) {
  const ArcRowWriter& rows = *std::get<0>(GetParam());
  const Rule& rule = *std::get<1>(GetParam());
  SKIP_UNLESS_OFFERED(rows);
  const bool programs =
      rule.threshold == 20 || rule.threshold == 50 || rule.threshold == 99;
  const TempDir dir;
  for (const std::uint16_t vertexCount :
       {2,  3,  4,   7,   10,  11,   12,   17,   33,   34,    65,   66,
        67, 99, 100, 101, 102, 1000, 4096, 4097, 4098, 10001, 10002}) {
    // Time: the largest graphs with the program's rules, five digits with
    // the sparsest alone (a dense one would be a gigabyte).
    if (vertexCount > 1000 && vertexCount < 10000 && !programs) continue;
    if (vertexCount >= 10000 && rule.threshold != 1) continue;
    for (const bool plantPair : {false, true}) {
      const std::int32_t lastVertex = plantPair ? vertexCount - 2 : vertexCount;
      SCOPED_TRACE(testing::Message()
                   << rows.name << " threshold " << rule.threshold << " vertices "
                   << vertexCount << (plantPair ? " planted" : ""));
      if (lastVertex > rows.largest) {
        EXPECT_NE(&ArcRowsFor(rows.level, lastVertex), &rows) << "taken past its largest";
        continue;
      }
      const Written expected = Reference(vertexCount, plantPair, rule.threshold);
      const Written got = Write(rows, vertexCount, plantPair, rule.byWriter, dir);
      EXPECT_EQ(got.state, expected.state);
      EXPECT_TRUE(SameBytes(got.bytes, expected.bytes));
    }
  }
}

std::string NameOf(
    const testing::TestParamInfo<std::tuple<const ArcRowWriter*, const Rule*>>& info) {
  return WriterName(std::get<0>(info.param)) + "Threshold" +
         std::to_string(std::get<1>(info.param)->threshold);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, ArcRowsTest,
                         testing::Combine(testing::ValuesIn(kWriters),
                                          testing::Values(&kRules[0], &kRules[1],
                                                          &kRules[2], &kRules[3],
                                                          &kRules[4])),
                         NameOf);

class WholeRunTest : public testing::TestWithParam<const ArcRowWriter*> {};

// Each writer, forced, writes the program's three case files byte for
// byte as SHA256SUMS records them, through the program's own case files.
TEST_P(WholeRunTest, CaseFilesMatchTheirDigests) {
  const ArcRowWriter& rows = *GetParam();
  SKIP_UNLESS_OFFERED(rows);
  const TempDir dir;
  {
    const WorkingDirectory inside(dir.path());
    for (std::int16_t number = 9; number <= 11; ++number) {
      const CaseRow row = LookUpCase(number);
      OpenCaseFile(static_cast<std::uint8_t>(number));
      ResetRandom();
      WriteArcListWith(rows, row.vertexCount, row.plantPair, row.rule);
      CloseCaseFile();
    }
    ReleaseCaseFiles();
  }
  for (const char* name : {"vok9.in", "vok10.in", "vok11.in"}) {
    EXPECT_EQ(Sha256(dir.File(name)), kDigests.at(name)) << rows.name << ": " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WholeRunTest, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<const ArcRowWriter*>& info) {
                           return WriterName(info.param);
                         });

// The widest writer the level allows that takes the rows, else the
// portable one, which takes any.
TEST(ArcRowsForTest, ChoosesTheWidestWriterThatTakesTheRows) {
  EXPECT_EQ(&ArcRowsFor(kNoVectorUnit, 3), &kArcRowsPortable);
  EXPECT_EQ(&ArcRowsFor(kNoVectorUnit, 65535), &kArcRowsPortable);
  for (const VectorLevel level : {kAvx2Unit, kAvx512Unit}) {
    const ArcRowWriter& widest = level == kAvx512Unit ? kArcRowsAvx512 : kArcRowsAvx2;
    if (widest.largest < 0) {
      // A build with no such unit: its writer is never chosen.
      EXPECT_EQ(&ArcRowsFor(level, 3), &kArcRowsPortable);
      continue;
    }
    EXPECT_EQ(&ArcRowsFor(level, 1), &widest);
    EXPECT_EQ(&ArcRowsFor(level, widest.largest), &widest);
    EXPECT_EQ(&ArcRowsFor(level, widest.largest + 1), &kArcRowsPortable);
  }
  EXPECT_EQ(kArcRowsPortable.largest, 65535);
}

}  // namespace
