#pragma once

#include <string>
#include <string_view>

class QPDFPageObjectHelper;

namespace paperwren {

// How a content stream leaves the graphics state stack and the text and marked-content
// sequences: what must come before it so that none of its "Q"s restores a state it never saved,
// and what must come after it so that everything it opened is closed again. Content drawn after
// both then starts from the state the page started with.
struct ContentNesting {
  int unmatched_restores = 0;  // "Q"s with no "q" of the content's own open
  std::string closers;         // "Q", "ET" and "EMC" operators, innermost first

  // Operators that, put before the content, give each unmatched "Q" a state to restore.
  std::string openers() const;
};

// Scans content-stream bytes; inline images and strings are skipped as data.
ContentNesting content_nesting(std::string_view content);

// Scans the page's content streams as readers join them. A content that cannot be decoded counts
// as balanced.
ContentNesting page_content_nesting(QPDFPageObjectHelper& page);

}  // namespace paperwren
