#pragma once

namespace paperwren {

// The levels any walk down (or up) a tree of PDF objects follows: the page tree, forms inside
// forms, form fields, the structure tree. Real documents use a handful; a damaged file can nest
// without end or loop.
inline constexpr int MAX_PDF_TREE_DEPTH = 256;

}  // namespace paperwren
