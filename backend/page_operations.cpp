#include <cmath>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>

#include "backend/form_pruning.hpp"
#include "backend/page_access.hpp"
#include "backend/page_names.hpp"
#include "backend/page_references.hpp"
#include "backend/page_resources.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

// Appends a copy of `page` (with what it inherits from its page tree) to `target`.
void append_copy(QPDF& target, QPDFPageObjectHelper page) {
  QPDFPageDocumentHelper(target).addPage(page, false);
}

// The page's rotation in degrees as readers take it: an integer, or a real such as 90.0 as
// its value; anything else counts as none.
long long stored_rotation(QPDFPageObjectHelper& page) {
  QPDFObjectHandle current = page.getAttribute("/Rotate", false);
  if (current.isInteger()) return current.getIntValue();
  if (!current.isReal()) return 0;
  const double value = current.getNumericValue();
  if (!std::isfinite(value)) return 0;
  // Whole turns change nothing a reader shows, so a huge real keeps only its remainder.
  return std::llround(std::fabs(value) < 1e15 ? value : std::fmod(value, 360.0));
}

std::unique_ptr<QPDF> empty_document() {
  auto pdf = std::make_unique<QPDF>();
  pdf->emptyPDF();
  return pdf;
}

}  // namespace

void PDFBackend::rotate(int page_index, int degrees) {
  if (degrees % 90 != 0) {
    throw std::invalid_argument("Pages turn only by multiples of 90 degrees, not by " +
                                std::to_string(degrees) + ".");
  }
  auto pdf = load();
  QPDFPageObjectHelper page = page_at(*pdf, page_index);
  const long long before = stored_rotation(page);
  long long after = 0;
  // Stored as the plain sum: readers reduce it modulo 360 themselves. A sum past the integer
  // range is reduced first, which shows the same.
  if (__builtin_add_overflow(before, degrees, &after)) after = before % 360 + degrees;
  page.getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(after));
  _atomic_writer(*pdf);
}

PageDeletion PDFBackend::delete_page(int page_index) {
  auto pdf = load();
  PageDeletion result;
  const auto& pages = pdf->getAllPages();
  if (page_index >= 0 && static_cast<size_t>(page_index) < pages.size()) {
    if (pages.size() == 1)
      throw std::invalid_argument("The only page of a document cannot be deleted.");
    // Resources the page tree hands down become each page's own (one shared object), so that
    // what the page drew with is known and stays with the others.
    QPDFPageDocumentHelper(*pdf).pushInheritedAttributesToPage();
    QPDFPageObjectHelper page(pdf->getAllPages()[page_index]);
    const RemovedPageResources drawn(page.getObjectHandle());
    // The other pages keep the labels they had.
    relabel_without_page(*pdf, page_index, static_cast<int>(pages.size()));
    // The page's widgets leave the form with it; fields left without widgets leave /Fields.
    std::vector<QPDFObjectHandle> widgets;
    for (auto& annot : page.getAnnotations("/Widget")) widgets.push_back(annot.getObjectHandle());
    QPDFPageDocumentHelper(*pdf).removePage(page);
    detach_widgets(*pdf, widgets);
    // Whatever still pointed at the page would write it out again, content and all.
    forget_page(*pdf, page.getObjectHandle());
    // What only the page drew may sit in resources the other pages shared with it.
    result.objects_may_remain = !drawn.trim(*pdf);
  }
  // An index outside the document deletes nothing; the file is still rewritten as asked.
  _atomic_writer(*pdf);
  return result;
}

void PDFBackend::insert_pdf(int after_index, const std::string& source) {
  auto pdf = load();
  auto other = load_pdf(source);
  auto out = empty_document();
  QPDFPageDocumentHelper(*pdf).pushInheritedAttributesToPage();
  QPDFPageDocumentHelper(*other).pushInheritedAttributesToPage();
  const auto own = pdf->getAllPages();
  const auto inserted = other->getAllPages();
  for (size_t i = 0; i < own.size(); ++i) {
    append_copy(*out, QPDFPageObjectHelper(own[i]));
    if (static_cast<long long>(i) == after_index) {
      for (const auto& page : inserted) append_copy(*out, QPDFPageObjectHelper(page));
    }
  }
  _atomic_writer(*out);
}

void PDFBackend::extract(int page_index, const std::string& target) const {
  auto pdf = load();
  QPDFPageDocumentHelper(*pdf).pushInheritedAttributesToPage();
  auto out = empty_document();
  append_copy(*out, page_at(*pdf, page_index));
  QPDFWriter writer(*out, target.c_str());
  writer.write();
}

}  // namespace paperwren
