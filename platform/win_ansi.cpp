/*
 * Converts UTF-8 to WinAnsiEncoding one code point at a time and writes PDF literal strings.
 * next_code_point decodes a sequence and advances pos, then to_win_ansi maps the result to a
 * single byte. The output therefore has exactly one byte per decoded sequence or per rejected
 * byte.
 */
#include "platform/win_ansi.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace paperwren {

namespace {

// The code points that WinAnsiEncoding places at bytes 0x80 to 0x9F (0 where the byte is unused).
constexpr std::array<char32_t, 32> HIGH_TABLE = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char to_win_ansi(char32_t cp) {
  // Printable ASCII and U+00A0 to U+00FF keep their values; control characters, 0x7F and the
  // 0xFFFFFFFF error value fall through to "?".
  if (cp >= 0x20 && cp <= 0x7E) return static_cast<char>(cp);
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<char>(cp);
  for (size_t i = 0; i < HIGH_TABLE.size(); ++i) {
    // A linear search, where the zero check stops U+0000 from matching unused slots. For example,
    // U+2014 sits at index 23, which gives byte 0x97.
    if (HIGH_TABLE[i] != 0 && HIGH_TABLE[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// Decodes one UTF-8 sequence at `pos`; returns 0xFFFFFFFF for a malformed one (one byte consumed).
char32_t next_code_point(std::string_view s, size_t& pos) {
  const auto lead = static_cast<uint8_t>(s[pos++]);
  // Stray continuation bytes (0x80 to 0xBF) and leads of 0xF8 and above fail the masks below.
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return 0xFFFFFFFF;
  }
  if (pos + extra > s.size()) {
    // A truncated sequence consumes the rest of the input.
    pos = s.size();
    return 0xFFFFFFFF;
  }
  for (int i = 0; i < extra; ++i) {
    const auto cont = static_cast<uint8_t>(s[pos]);
    // pos is left on the offending byte, which is then decoded as the next sequence.
    if ((cont & 0xC0) != 0x80) return 0xFFFFFFFF;
    // For E2 80 94, the lead gives 2, then (2<<6)|0x00 = 0x80, then (0x80<<6)|0x14 = 0x2014.
    cp = (cp << 6) | (cont & 0x3F);
    ++pos;
  }
  static constexpr char32_t MIN_CODE_POINT[] = {0, 0x80, 0x800, 0x10000};
  // This rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates and values past
  // U+10FFFF.
  if (cp < MIN_CODE_POINT[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0xFFFFFFFF;
  return cp;
}

}  // namespace

std::string utf8_to_win_ansi(std::string_view utf8) {
  std::string out;
  // The output never has more bytes than the input.
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) out.push_back(to_win_ansi(next_code_point(utf8, pos)));
  return out;
}

std::string pdf_literal_string(std::string_view bytes) {
  std::string out = "(";
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    if (ch == '(' || ch == ')' || ch == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (b < 0x20 || b > 0x7E) {
      char esc[5];
      // esc holds the backslash, three octal digits and the NUL, e.g. byte 0x97 becomes \227.
      std::snprintf(esc, sizeof esc, "\\%03o", b);
      out += esc;
    } else {
      out.push_back(ch);
    }
  }
  out.push_back(')');
  return out;
}

}  // namespace paperwren
