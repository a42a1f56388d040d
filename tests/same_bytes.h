// A comparison of two texts that may be megabytes long, whose failure is
// told in a few lines: both sizes, the first offset where they differ,
// and a few bytes of each around it, escaped. GoogleTest's own message for
// two long strings is a diff that can outgrow the machine's memory.
//
//   EXPECT_TRUE(SameBytes(got, expected));
#ifndef VOKGEN_TESTS_SAME_BYTES_H_
#define VOKGEN_TESTS_SAME_BYTES_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

inline std::string EscapedAround(const std::string& bytes, std::size_t at) {
  constexpr std::size_t kAround = 16;
  const std::size_t from = at > kAround ? at - kAround : 0;
  const std::size_t to = std::min(bytes.size(), at + kAround);
  std::string shown = "\"";
  for (std::size_t k = from; k < to; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[k]);
    if (k == at) shown += "[>]";
    if (byte >= 32 && byte < 127 && byte != '\\' && byte != '"') {
      shown += static_cast<char>(byte);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown + "\"";
}

inline testing::AssertionResult SameBytes(const std::string& got,
                                          const std::string& expected) {
  const std::size_t common = std::min(got.size(), expected.size());
  std::size_t at = 0;
  while (at < common && got[at] == expected[at]) ++at;
  if (at == common && got.size() == expected.size()) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "got " << got.size() << " bytes, expected " << expected.size()
         << "; the first difference is at offset " << at
         << " ([>] marks it)\n  got:      " << EscapedAround(got, at)
         << "\n  expected: " << EscapedAround(expected, at);
}

#endif  // VOKGEN_TESTS_SAME_BYTES_H_
