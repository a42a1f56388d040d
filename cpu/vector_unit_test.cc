#include "cpu/vector_unit.h"

#include <gtest/gtest.h>

namespace {

// What real CPUs answer, as far as the decoding reads it.
constexpr std::uint32_t kLeaf1 = kCpuOsxsave | kCpuAvx | kCpuPopcnt;
constexpr std::uint32_t kAvx2Ebx = kCpuAvx2 | kCpuBmi1 | kCpuBmi2;
constexpr std::uint32_t kSkylakeSpEbx =
    kAvx2Ebx | kCpuAvx512F | kCpuAvx512Cd | kCpuAvx512Bw | kCpuAvx512Dq | kCpuAvx512Vl;
constexpr std::uint32_t kVbmis = kCpuAvx512Vbmi | kCpuAvx512Vbmi2;
constexpr std::uint64_t kAvxStates = kStateSse | kStateAvx | 1U;  // with x87
constexpr std::uint64_t kAvx512States =
    kAvxStates | kStateOpmask | kStateZmmHigh256 | kStateHigh16Zmm;

struct Cpu {
  const char* what;
  CpuWords words;
  VectorLevel level;
};

const Cpu kCpus[] = {
    {"Haswell, Zen 2: AVX2 alone", {true, kLeaf1, kAvx2Ebx, 0, kAvxStates}, kAvx2Unit},
    {"Skylake-SP, Cascade Lake: AVX-512 F CD BW DQ VL, no VBMI",
     {true, kLeaf1, kSkylakeSpEbx, 0, kAvx512States},
     kAvx2Unit},
    {"VBMI without VBMI2 (Cannon Lake)",
     {true, kLeaf1, kSkylakeSpEbx, kCpuAvx512Vbmi, kAvx512States},
     kAvx2Unit},
    {"VBMI2 without VBMI (no real CPU: each bit is read)",
     {true, kLeaf1, kSkylakeSpEbx, kCpuAvx512Vbmi2, kAvx512States},
     kAvx2Unit},
    {"Ice Lake, Zen 4: VBMI and VBMI2",
     {true, kLeaf1, kSkylakeSpEbx, kVbmis, kAvx512States},
     kAvx512Unit},
    {"OSXSAVE off: the system saves no AVX state",
     {true, kCpuAvx | kCpuPopcnt, kSkylakeSpEbx, kVbmis, 0},
     kNoVectorUnit},
    {"XCR0 without the opmask and ZMM states",
     {true, kLeaf1, kSkylakeSpEbx, kVbmis, kAvxStates},
     kAvx2Unit},
    {"XCR0 without the AVX state",
     {true, kLeaf1, kAvx2Ebx, 0, kStateSse | 1U},
     kNoVectorUnit},
    {"the AVX bit off",
     {true, kCpuOsxsave | kCpuPopcnt, kAvx2Ebx, 0, kAvxStates},
     kNoVectorUnit},
    {"no POPCNT", {true, kCpuOsxsave | kCpuAvx, kAvx2Ebx, 0, kAvxStates}, kNoVectorUnit},
    {"AVX2 without BMI2",
     {true, kLeaf1, kCpuAvx2 | kCpuBmi1, 0, kAvxStates},
     kNoVectorUnit},
    {"no leaf 7", {false, kLeaf1, 0, 0, kAvxStates}, kNoVectorUnit},
    {"AVX-512 without VL",
     {true, kLeaf1, kSkylakeSpEbx & ~kCpuAvx512Vl, kVbmis, kAvx512States},
     kAvx2Unit},
};

TEST(VectorUnitTest, DecodesWhatRealCpusAnswer) {
  for (const Cpu& cpu : kCpus) {
    EXPECT_EQ(DecodeVectorLevel(cpu.words), cpu.level) << cpu.what;
  }
}

// Each of the three states AVX-512 needs the system to save is read on
// its own: without any one of them, an AVX-512 CPU gets the AVX2 path.
TEST(VectorUnitTest, EachAvx512StateIsNeeded) {
  for (const std::uint64_t state : {kStateOpmask, kStateZmmHigh256, kStateHigh16Zmm}) {
    const CpuWords words{true, kLeaf1, kSkylakeSpEbx, kVbmis, kAvx512States & ~state};
    EXPECT_EQ(DecodeVectorLevel(words), kAvx2Unit) << "XCR0 without state bit " << state;
  }
}

// The decoding of this CPU's own answer agrees with the compiler's
// runtime, which asks the same CPU and system in a way of its own.
TEST(VectorUnitTest, AgreesWithTheCompilersRuntime) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  const bool avx512 =
      avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2");
  const VectorLevel expected = avx512 ? kAvx512Unit : avx2 ? kAvx2Unit : kNoVectorUnit;
  EXPECT_EQ(DecodeVectorLevel(ReadCpuWords()), expected);
#else
  EXPECT_EQ(DecodeVectorLevel(ReadCpuWords()), kNoVectorUnit);
#endif
}

// The CPU is asked once: every call gives the first answer.
TEST(VectorUnitTest, LevelIsOneAnswerForTheRun) {
  const VectorLevel first = VectorUnitLevel();
  EXPECT_GE(first, kNoVectorUnit);
  EXPECT_LE(first, kAvx512Unit);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(VectorUnitLevel(), first);
}

// What a build's stand-in for a path it lacks does when called by mistake:
// it says so and ends the process, so that no run goes on past it.
TEST(VectorUnitDeathTest, MissingPathStopsTheProgramSayingWhich) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(StopOnMissingPath("the AVX2 row writer"),
               "vokgen: internal error: the AVX2 row writer was called, but this build "
               "does not have it");
}

}  // namespace
