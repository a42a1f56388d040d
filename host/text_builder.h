// The one builder of the program's messages and names: parts put one
// after another into a buffer of the caller's, never past its end; what
// does not fit is left out.
//
//   TextBuilder text = StartText(buffer, size);
//   PutText(text, "part"), PutText(text, data, length)
//   PutDecimal(text, number)     in plain decimal, a sign when negative
//   PutHex(text, number, digits, upper)
//                                the low DIGITS hexadecimal digits
//   TextSize(text)               how many bytes it holds
#ifndef VOKGEN_HOST_TEXT_BUILDER_H_
#define VOKGEN_HOST_TEXT_BUILDER_H_

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct TextBuilder {
  char* start;
  char* at;
  char* end;
};

inline TextBuilder StartText(char* buffer, std::size_t size) {
  return {buffer, buffer, buffer + size};
}

inline void PutText(TextBuilder& text, const char* data, std::size_t length) {
  const auto room = static_cast<std::size_t>(text.end - text.at);
  const std::size_t taken = length < room ? length : room;
  std::memcpy(text.at, data, taken);
  text.at += taken;
}

inline void PutText(TextBuilder& text, const char* part) {
  PutText(text, part, std::strlen(part));
}

inline void PutDecimal(TextBuilder& text, long long number) {
  char digits[24];
  const auto put = std::to_chars(digits, digits + sizeof digits, number);
  PutText(text, digits, static_cast<std::size_t>(put.ptr - digits));
}

inline void PutHex(TextBuilder& text, std::uint64_t number, int digits, bool upper) {
  const char* const hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    const char digit = hex[(number >> shift) & 0xFU];
    PutText(text, &digit, 1);
  }
}

inline std::size_t TextSize(const TextBuilder& text) {
  return static_cast<std::size_t>(text.at - text.start);
}

#endif  // VOKGEN_HOST_TEXT_BUILDER_H_
