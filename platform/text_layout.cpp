/*
 * Lays text out in character columns for fixed-width estimates. UTF-8 text is decoded to code
 * points and its whitespace normalised. Each paragraph is then cut into chunks, which are runs of
 * spaces and words split after inner hyphens, and the chunks are packed greedily into lines, with
 * over-long words cut. layout_text_lines applies this per line break. chars_per_line and
 * lines_fit_height turn font sizes into column and row counts. unwritable_characters checks each
 * character against the WinAnsi conversion.
 */
#include "platform/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/win_ansi.hpp"

namespace paperwren {

namespace {

std::u32string decode(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    // The lead byte alone sets the length, and the bytes after it are not checked. The two bytes
    // C3 A9 give len 2, cp = 0xC3 & 0x1f = 3, then (3 << 6) | 0x29 = 0xE9.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string, like a stray byte, becomes one code point equal
    // to its byte value.
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

bool is_wrap_space(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r';
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  // Every non-ASCII character other than whitespace counts as a letter, while ASCII digits and
  // punctuation do not.
  return !is_wrap_space(c);
}

// Tabs to the next multiple of 8 columns, every other whitespace character to a space.
std::u32string normalise_whitespace(const std::u32string& text) {
  std::u32string out;
  for (char32_t c : text) {
    if (c == U'\t') {
      // The column is counted from the paragraph's start, so "ab" followed by a tab gets 6 spaces
      // and reaches column 8.
      out.append(8 - out.size() % 8, U' ');
    } else {
      out.push_back(is_wrap_space(c) ? U' ' : c);
    }
  }
  return out;
}

// Runs of spaces, and words split after a hyphen that stands between letters ("well-known"
// gives "well-" and "known").
std::vector<std::u32string> chunks_of(const std::u32string& text) {
  std::vector<std::u32string> chunks;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    if (text[i] == U' ') {
      while (j < text.size() && text[j] == U' ') ++j;
    } else {
      while (j < text.size() && text[j] != U' ') {
        ++j;
        // A hyphen splits only with two letters before it and one after it. "well-known" splits
        // after "well-", while "x-ray" stays whole. The j >= 3 and j < size tests come before the
        // reads they guard.
        const bool hyphen_between_letters = text[j - 1] == U'-' && j >= 3 &&
                                            is_letter(text[j - 2]) && is_letter(text[j - 3]) &&
                                            j < text.size() && is_letter(text[j]);
        if (hyphen_between_letters) break;
      }
    }
    chunks.push_back(text.substr(i, j - i));
    i = j;
  }
  return chunks;
}

bool blank(const std::u32string& s) {
  return std::all_of(s.begin(), s.end(), [](char32_t c) { return c == U' '; });
}

}  // namespace

std::vector<std::string> wrap_paragraph(const std::string& paragraph, int width) {
  if (width < 1) throw std::invalid_argument("wrap width must be at least 1");
  auto chunks = chunks_of(normalise_whitespace(decode(paragraph)));
  // The chunks are reversed so that the next chunk is always at the back, where popping is cheap.
  std::reverse(chunks.begin(), chunks.end());
  const size_t w = static_cast<size_t>(width);
  std::vector<std::string> lines;
  while (!chunks.empty()) {
    std::vector<std::u32string> line;
    size_t len = 0;
    // Whitespace at the start of every line but the first is dropped.
    if (!lines.empty() && blank(chunks.back())) chunks.pop_back();
    while (!chunks.empty() && len + chunks.back().size() <= w) {
      len += chunks.back().size();
      line.push_back(std::move(chunks.back()));
      chunks.pop_back();
    }
    // A chunk is cut only when it is longer than a whole line; one that would fit on a fresh line
    // waits for the next line.
    if (!chunks.empty() && chunks.back().size() > w) {
      // Break the long word to fill the line, preferably after a hyphen inside it.
      auto& word = chunks.back();
      size_t end = w - len;
      // When the line is already full, end is 0 and an empty piece is pushed, which is then
      // removed as blank. The word moves to the next line intact.
      const size_t hyphen = end == 0 ? std::u32string::npos : word.rfind(U'-', end - 1);
      // A hyphen is used only if a non-hyphen precedes it, so no piece is made of hyphens alone.
      // At width 10, "x-raymachinery" becomes "x-" and "raymachinery".
      if (hyphen != std::u32string::npos && hyphen > 0 && word.find_first_not_of(U'-') < hyphen) {
        end = hyphen + 1;
      }
      line.push_back(word.substr(0, end));
      word.erase(0, end);
    }
    // Trailing spaces are dropped, so a line of spaces alone yields no line, and a blank paragraph
    // yields none.
    if (!line.empty() && blank(line.back())) line.pop_back();
    if (!line.empty()) {
      std::u32string joined;
      for (const auto& piece : line) joined += piece;
      lines.push_back(encode(joined));
    }
  }
  return lines;
}

int chars_per_line(double box_width, double size) {
  const double per_line = box_width / (size * GLYPH_WIDTH_FACTOR);
  if (!std::isfinite(per_line)) throw std::domain_error("The font size must not be zero.");
  // A box 110 points wide at size 10 gives 110 / 5.5 = 20. A zero size gives an infinite or NaN
  // value and is refused. The 1e9 cap keeps the cast within int range.
  return std::max(1, static_cast<int>(std::min(per_line, 1e9)));
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // With npos, substr takes the rest of the text, so "a\n" gives "a" and an empty last line.
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> layout_text_lines(const std::string& text, std::optional<int> max_chars) {
  std::vector<std::string> lines;
  for (const auto& paragraph : split_lines(text)) {
    if (!max_chars) {
      lines.push_back(paragraph);
      continue;
    }
    auto wrapped = wrap_paragraph(paragraph, *max_chars);
    // An empty line is kept in place of a blank paragraph, so blank lines between paragraphs
    // survive wrapping.
    if (wrapped.empty()) wrapped.emplace_back();
    lines.insert(lines.end(), wrapped.begin(), wrapped.end());
  }
  return lines;
}

// The count uses the same decoding as wrapping, so it agrees with wrap_paragraph's columns.
size_t char_count(const std::string& text) { return decode(text).size(); }

bool lines_fit_height(size_t line_count, double size, double height) {
  if (line_count == 0) return true;
  // Three lines at size 10 need 2 x 10 x 1.35 + 10 = 37 points, so they fit a box 40 points high.
  return static_cast<double>(line_count - 1) * size * LINE_PITCH + size <= height;
}

std::vector<std::string> unwritable_characters(const std::string& text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = text[i];
    // This uses the same length rule as decode, so each slice is one decoded character.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > text.size()) len = 1;
    const std::string ch = text.substr(i, len);
    i += len;
    // A literal "?" converts to "?" itself and would otherwise be reported as unwritable.
    if (ch == "\n" || ch == "\t" || ch == "\r" || ch == "?") continue;
    if (utf8_to_win_ansi(ch) != "?") continue;
    // Duplicates are skipped, so each character is listed once, at its first position.
    if (std::find(found.begin(), found.end(), ch) == found.end()) found.push_back(ch);
  }
  return found;
}

}  // namespace paperwren
