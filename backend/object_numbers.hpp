#pragma once

#include <string>
#include <string_view>

namespace paperwren {

// The renderer's repair keeps object numbers up to this one and drops higher ones.
inline constexpr long long MAX_REPAIRED_OBJECT_NUMBER = 8388607;

// Reads a file's bytes as tokens, the way the renderer's repair reads a file it rebuilds, and
// keeps the highest object number that an "n g obj" header names within the repair's range.
// Comments and any whitespace may stand between the three tokens, and numbers may carry leading
// zeros or run past 32 bits (wrapping as the repair's reading wraps). A '%' inside a string or a
// stream's bytes is not a comment to the repair, so the bytes are also read with '%' as a plain
// delimiter; the higher of the two readings counts.
class ObjectHeaderScan {
 public:
  void feed(std::string_view bytes);
  // -1 when no header was seen.
  long long highest() const;

 private:
  struct Lexer {
    explicit Lexer(bool reads_comments) : comments(reads_comments) {}

    bool comments;
    bool in_comment = false;
    // The token being read: none, a number so far, or anything else.
    enum class Token { none, number, other } token = Token::none;
    bool negative = false;
    bool has_digits = false;
    unsigned value = 0;
    // A keyword's first bytes, enough to tell "obj"; 4 for a longer one.
    char word[3] = {};
    int word_length = 0;
    // The two tokens before the current one, when they were non-negative integers.
    long long older = -1;
    long long newer = -1;
    long long highest = -1;

    void feed(std::string_view bytes);
    void step(char c);
    void end_token();
    void push_other();
  };
  Lexer with_comments_{true};
  Lexer without_comments_{false};
};

// The scan over the whole file at `path`, read in blocks.
long long highest_object_number(const std::string& path);

}  // namespace paperwren
