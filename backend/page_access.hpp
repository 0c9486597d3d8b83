#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <stdexcept>
#include <string>

namespace paperwren {

// Page `index` of the page list, with an error a user can read when there is none.
inline QPDFPageObjectHelper page_at(QPDF& pdf, int index) {
  const auto& pages = pdf.getAllPages();
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) {
    throw std::out_of_range("Page index " + std::to_string(index) + " is outside the document.");
  }
  return QPDFPageObjectHelper(pages[index]);
}

}  // namespace paperwren
