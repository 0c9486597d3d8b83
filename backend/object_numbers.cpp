/*
 * Finds the highest object number named by an "n g obj" header while streaming a file in blocks.
 * Two lexers read the same bytes and differ only in whether '%' opens a comment. Each lexer
 * classifies bytes through a table and builds tokens. When a token ends, the lexer shifts the last
 * two non-negative integers, and an "obj" keyword after them records the first one. highest()
 * finishes copies of both lexers, so a header at the very end counts and further feeding can still
 * go on.
 */
#include "backend/object_numbers.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <vector>

namespace paperwren {

namespace {

// The order matters: feed treats every class below white (regular, digit, sign) as a byte that
// only extends the current token.
enum ByteClass : unsigned char { regular, digit, sign, white, end_of_line, delimiter, percent };

// Bytes that are not listed stay 0, which is regular.
constexpr std::array<unsigned char, 256> BYTE_CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (const unsigned char c : {' ', '\t', '\f', '\0'}) classes[c] = white;
  for (const unsigned char c : {'\n', '\r'}) classes[c] = end_of_line;
  for (const unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/'}) {
    classes[c] = delimiter;
  }
  classes['%'] = percent;
  for (unsigned char c = '0'; c <= '9'; ++c) classes[c] = digit;
  classes['+'] = sign;
  classes['-'] = sign;
  return classes;
}();

}  // namespace

void ObjectHeaderScan::Lexer::push_other() { older = newer = -1; }

void ObjectHeaderScan::Lexer::end_token() {
  switch (token) {
    case Token::none:
      return;
    case Token::number: {
      // The repair's reading of an integer ignores overflow: the digits wrap around 32 bits.
      const int read = static_cast<int>(negative ? 0u - value : value);
      // A lone sign has no digits, and a negative read is not an object or generation number, so
      // both break the integer pair.
      if (!has_digits || read < 0) {
        push_other();
      } else {
        older = newer;
        newer = read;
      }
      break;
    }
    case Token::other:
      // Only a keyword of exactly three bytes can match. The object number must be 1 to
      // MAX_REPAIRED_OBJECT_NUMBER and the generation 0 or more: "12 0 obj" records 12.
      if (word_length == 3 && word[0] == 'o' && word[1] == 'b' && word[2] == 'j' && older > 0 &&
          older <= MAX_REPAIRED_OBJECT_NUMBER && newer >= 0) {
        highest = std::max(highest, older);
      }
      push_other();
      break;
  }
  token = Token::none;
}

void ObjectHeaderScan::Lexer::step(char c) {
  const unsigned char kind = BYTE_CLASSES[static_cast<unsigned char>(c)];
  if (in_comment) {
    if (kind == end_of_line) in_comment = false;
    return;
  }
  switch (kind) {
    case white:
    case end_of_line:
      end_token();
      return;
    case percent:
      end_token();
      // Without comments, '%' breaks the integer pair as a delimiter does.
      if (comments) {
        in_comment = true;
      } else {
        push_other();
      }
      return;
    case delimiter:
      end_token();
      push_other();
      return;
    default:
      break;
  }
  switch (token) {
    case Token::none:
      if (kind == digit || kind == sign) {
        token = Token::number;
        // A leading '+' or '-' starts a number that has no digits yet.
        negative = c == '-';
        has_digits = kind == digit;
        value = has_digits ? static_cast<unsigned>(c - '0') : 0u;
      } else {
        token = Token::other;
        word[0] = c;
        word_length = 1;
      }
      return;
    case Token::number:
      if (kind == digit) {
        value = value * 10u + static_cast<unsigned>(c - '0');
        has_digits = true;
      } else if (!(c == '-' && negative && !has_digits)) {
        // A number with anything else in it is no integer.
        token = Token::other;
        // Marking the token as longer than "obj" keeps it from matching and lets feed skip the
        // rest of it.
        word_length = 4;
      }
      return;
    case Token::other:
      // Only the first three bytes are kept; a length of 4 stands for anything longer.
      if (word_length < 3) word[word_length] = c;
      if (word_length < 4) ++word_length;
      return;
  }
}

void ObjectHeaderScan::Lexer::feed(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end) {
    // Most bytes of a file lie in comments or in long runs of stream data that make one token
    // too long to be a keyword: both are passed over without reading tokens.
    if (in_comment) {
      while (at < end && BYTE_CLASSES[static_cast<unsigned char>(*at)] != end_of_line) ++at;
      if (at == end) return;
    } else if (token == Token::other && word_length == 4) {
      while (at < end && BYTE_CLASSES[static_cast<unsigned char>(*at)] < white) ++at;
      if (at == end) return;
    }
    step(*at++);
  }
}

void ObjectHeaderScan::feed(std::string_view bytes) {
  with_comments_.feed(bytes);
  without_comments_.feed(bytes);
}

long long ObjectHeaderScan::highest() const {
  // A header that ends the file is complete at its last byte.
  Lexer a = with_comments_;
  Lexer b = without_comments_;
  a.end_token();
  b.end_token();
  return std::max(a.highest, b.highest);
}

long long highest_object_number(const std::string& path) {
  constexpr size_t BLOCK = 1 << 20;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(BLOCK);
  ObjectHeaderScan scan;
  // The last partial block fails the read but still has a gcount, so it is scanned. A file that
  // cannot be opened yields no bytes, and the result is -1.
  while (in.read(block.data(), BLOCK) || in.gcount() > 0) {
    scan.feed(std::string_view(block.data(), static_cast<size_t>(in.gcount())));
  }
  return scan.highest();
}

}  // namespace paperwren
