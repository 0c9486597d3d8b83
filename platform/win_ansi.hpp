#pragma once

#include <string>
#include <string_view>

namespace paperwren {

// Converts UTF-8 text to WinAnsiEncoding bytes for the standard fonts. Characters the encoding
// cannot show, control characters and malformed UTF-8 become "?".
std::string utf8_to_win_ansi(std::string_view utf8);

// A PDF literal string "(...)" for raw bytes: ( ) \ escaped, bytes outside printable ASCII
// written as octal escapes so content streams stay plain ASCII.
std::string pdf_literal_string(std::string_view bytes);

}  // namespace paperwren
