#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>

#include "backend/pdf_tree_depth.hpp"

class QPDF;
class QPDFObjectHandle;

namespace paperwren {

// A page tree nested deeper than any real document's.
class PageTreeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The number of pages of `pdf` when it is at most `limit`. Above it, a number above `limit`:
// the tree's /Count where it is no less than the walk saw, else the walk's full count.
//
// Unlike the object library's page list, the walk builds nothing per page and, for a document
// within the limit, stops reading as soon as the limit is passed; a huge document is refused at
// the cost of `limit` pages. Pages count as the page list counts them: every dictionary without
// /Kids under a node, a page named twice counting twice; a node met again adds nothing (cycles
// end there). Throws PageTreeError for nodes nested beyond MAX_PDF_TREE_DEPTH.
// `on_kid`, when given, sees every dictionary the first walk meets under a node, nodes and pages
// alike, in the walk's order and while the library's objects are fresh from their parse.
size_t count_pages(QPDF& pdf, size_t limit,
                   const std::function<void(QPDFObjectHandle&)>& on_kid = {});

}  // namespace paperwren
