// The one builder of the program's messages and names: parts put one
// after another into a buffer of the caller's, never past its end; what
// does not fit is left out.
//
//   TextBuilder text = StartText(buffer, size);
//   PutText(text, "part"), PutText(text, data, length)
//   PutDecimal(text, number)     in plain decimal, a sign when negative
//   PutHex(text, number, digits, upper)
//                                the low DIGITS hexadecimal digits
//   PutQuoted(text, data, length, quoting)
//                                DATA quoted as GNU tools quote a name or
//                                argument in their messages, as far as it
//                                fits; QUOTING carries the state from one
//                                piece to the next (StartQuoted, EndQuoted)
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

// GNU's shell-escape quoting, as in "ls: cannot access 'a'$'\n''b'": the
// text within single quotes, a quote in it as '\'', and each byte that a
// terminal could take for more than a character (a control byte, DEL, a
// C1 control, a byte that is no part of a whole UTF-8 character) as
// $'\ooo', or $'\n' and its kind, outside them. Printable UTF-8 stays as
// it is. So nothing of the text can move the cursor or start a line of its
// own, and the whole can be pasted back into a shell.
struct Quoting {
  bool inside;  // within single quotes
};

inline void StartQuoted(TextBuilder& text, Quoting& quoting) {
  PutText(text, "'");
  quoting.inside = true;
}

inline void EndQuoted(TextBuilder& text, const Quoting& quoting) {
  if (quoting.inside) PutText(text, "'");
}

// The length of the printable UTF-8 character at DATA (of LENGTH bytes
// left), or 0 where a byte there must be escaped: the rule where the host
// has no character classes of its own to ask. The line and paragraph
// separators (U+2028, U+2029) break a line in a viewer, and are escaped.
inline std::size_t PrintableAt(const unsigned char* data, std::size_t length) {
  const unsigned char lead = data[0];
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t size = 0;
  std::uint32_t point = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    point = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    point = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    point = lead & 0x07U;
  } else {
    return 0;
  }
  if (length < size) return 0;
  for (std::size_t k = 1; k < size; ++k) {
    if ((data[k] & 0xC0U) != 0x80U) return 0;
    point = (point << 6) | (data[k] & 0x3FU);
  }
  // Overlong forms, surrogates, points past Unicode's, and C1 controls.
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[size] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF ||
      point < 0xA0 || point == 0x2028 || point == 0x2029) {
    return 0;
  }
  return size;
}

// The length of the character at DATA (of LENGTH bytes left) that the
// user's character set prints as a character of its own, or 0 where a
// byte there must be escaped: the host's (host.h, PrintableCharacterAt).
std::size_t PrintableCharacterAt(const unsigned char* data, std::size_t length);

inline void PutQuoted(TextBuilder& text, const char* data, std::size_t length,
                      Quoting& quoting) {
  const auto* const bytes = reinterpret_cast<const unsigned char*>(data);
  for (std::size_t at = 0; at < length;) {
    const std::size_t printable = PrintableCharacterAt(bytes + at, length - at);
    if (printable > 0 && bytes[at] != '\'') {
      if (!quoting.inside) PutText(text, "'");
      quoting.inside = true;
      PutText(text, data + at, printable);
      at += printable;
      continue;
    }
    if (quoting.inside) PutText(text, "'");
    quoting.inside = false;
    const unsigned char code = bytes[at++];
    if (code == '\'') {
      PutText(text, "\\'");
      continue;
    }
    const char* const named = code == '\a'   ? "a"
                              : code == '\b' ? "b"
                              : code == '\f' ? "f"
                              : code == '\n' ? "n"
                              : code == '\r' ? "r"
                              : code == '\t' ? "t"
                              : code == '\v' ? "v"
                                             : nullptr;
    PutText(text, "$'\\");
    if (named != nullptr) {
      PutText(text, named);
    } else {
      const char octal[] = {static_cast<char>('0' + (code >> 6)),
                            static_cast<char>('0' + ((code >> 3) & 7U)),
                            static_cast<char>('0' + (code & 7U))};
      PutText(text, octal, sizeof octal);
    }
    PutText(text, "'");
  }
}

inline std::size_t TextSize(const TextBuilder& text) {
  return static_cast<std::size_t>(text.at - text.start);
}

#endif  // VOKGEN_HOST_TEXT_BUILDER_H_
