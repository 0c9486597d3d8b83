#include "backend/object_numbers.hpp"

#include <algorithm>
#include <fstream>
#include <vector>

namespace paperwren {

namespace {

bool is_white(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '-'; }

}  // namespace

void ObjectHeaderScan::Lexer::push_other() { older = newer = -1; }

void ObjectHeaderScan::Lexer::end_token() {
  switch (token) {
    case Token::none:
      return;
    case Token::number: {
      // The repair's reading of an integer ignores overflow: the digits wrap around 32 bits.
      const int read = static_cast<int>(negative ? 0u - value : value);
      if (!has_digits || read < 0) {
        push_other();
      } else {
        older = newer;
        newer = read;
      }
      break;
    }
    case Token::other:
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
  if (in_comment) {
    if (c == '\n' || c == '\r') in_comment = false;
    return;
  }
  if (is_white(c) || is_delimiter(c)) {
    end_token();
    if (c == '%' && comments) {
      in_comment = true;
    } else if (is_delimiter(c)) {
      push_other();
    }
    return;
  }
  if (token == Token::none) {
    if (starts_number(c)) {
      token = Token::number;
      negative = c == '-';
      has_digits = c >= '0' && c <= '9';
      value = has_digits ? static_cast<unsigned>(c - '0') : 0u;
      return;
    }
    token = Token::other;
    word[0] = c;
    word_length = 1;
    return;
  }
  if (token == Token::number) {
    if (c >= '0' && c <= '9') {
      value = value * 10u + static_cast<unsigned>(c - '0');
      has_digits = true;
    } else if (!(c == '-' && negative && !has_digits)) {
      // A number with anything else in it is no integer.
      token = Token::other;
      word_length = 4;
    }
    return;
  }
  if (word_length < 3) {
    word[word_length] = c;
  }
  word_length = std::min(word_length + 1, 4);
}

void ObjectHeaderScan::feed(std::string_view bytes) {
  for (const char c : bytes) {
    with_comments_.step(c);
    without_comments_.step(c);
  }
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
  constexpr size_t kBlock = 1 << 20;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> block(kBlock);
  ObjectHeaderScan scan;
  while (in.read(block.data(), kBlock) || in.gcount() > 0) {
    scan.feed(std::string_view(block.data(), static_cast<size_t>(in.gcount())));
  }
  return scan.highest();
}

}  // namespace paperwren
