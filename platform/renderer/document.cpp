// Opening a document, its page count and sizes, its page objects and its repaired copy.
#include "platform/renderer/document.hpp"

#include "platform/renderer/block_stream.hpp"
#include "platform/renderer/content_budget.hpp"
#include "platform/renderer/page_tree.hpp"

namespace paperwren {

namespace {

using renderer::CANNOT_DISPLAY;
using renderer::DAMAGED;
using renderer::Failure;
using renderer::NO_AREA;
using renderer::PASSWORD;
using renderer::remember;
using renderer::TREE_DAMAGED;

fz_document* open_document(fz_context* ctx, const char* path, Failure* failure) {
  fz_document* doc = nullptr;
  fz_stream* file = nullptr;
  fz_var(doc);
  fz_var(file);
  fz_try(ctx) {
    file = renderer::open_block_stream(ctx, path);
    doc = fz_open_document_with_stream(ctx, "application/pdf", file);
    if (fz_needs_password(ctx, doc)) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "%s", PASSWORD);
    }
  }
  // The document holds a reference of its own.
  fz_always(ctx) { fz_drop_stream(ctx, file); }
  fz_catch(ctx) {
    fz_drop_document(ctx, doc);
    remember(ctx, failure, DAMAGED);
    return nullptr;
  }
  return doc;
}

// Whether object `num` is a catalog with a page tree; false for one that cannot be read.
bool is_catalog(fz_context* ctx, pdf_document* pdf, int num) {
  pdf_obj* obj = nullptr;
  bool found = false;
  fz_var(obj);
  fz_var(found);
  fz_try(ctx) {
    obj = pdf_load_object(ctx, pdf, num);
    found = pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Catalog)) &&
            pdf_is_dict(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Pages)));
  }
  fz_always(ctx) { pdf_drop_obj(ctx, obj); }
  fz_catch(ctx) { found = false; }
  return found;
}

// The catalog of a file whose trailer lost its /Root: the first object that is one. May raise.
pdf_obj* find_catalog(fz_context* ctx, pdf_document* pdf) {
  for (int num = 1, n = pdf_xref_len(ctx, pdf); num < n; ++num) {
    if (is_catalog(ctx, pdf, num)) return pdf_new_indirect(ctx, pdf, num, 0);
  }
  return nullptr;
}

// Writes the document as MuPDF reads it, its own repairs included, to `path`.
bool save_document(fz_context* ctx, fz_document* doc, const char* path, Failure* failure) {
  pdf_obj* catalog = nullptr;
  fz_var(catalog);
  fz_try(ctx) {
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF");
    // A trailer without its /Root leaves a sound cross-reference table that nothing repairs.
    pdf_obj* trailer = pdf_trailer(ctx, pdf);
    if (!pdf_is_dict(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Root)))) {
      catalog = find_catalog(ctx, pdf);
      if (!catalog) fz_throw(ctx, FZ_ERROR_GENERIC, "no catalog");
      pdf_dict_put(ctx, trailer, PDF_NAME(Root), catalog);
    }
    pdf_write_options options = pdf_default_write_options;
    // Only objects reachable from the trailer, since repair also finds leftovers, numbered
    // densely: a few bytes may name object 4,000,000, and the copy would hold an entry for
    // every number below it.
    options.do_garbage = 2;
    pdf_save_document(ctx, pdf, path, &options);
  }
  fz_always(ctx) { pdf_drop_obj(ctx, catalog); }
  fz_catch(ctx) {
    remember(ctx, failure, DAMAGED);
    return false;
  }
  return true;
}

int xref_length(fz_context* ctx, fz_document* doc) {
  int n = 0;
  fz_var(n);
  fz_try(ctx) {
    if (pdf_document* pdf = pdf_specifics(ctx, doc)) n = pdf_xref_len(ctx, pdf);
  }
  fz_catch(ctx) { n = 0; }
  return n;
}

int count_pages(fz_context* ctx, fz_document* doc, Failure* failure) {
  int n = -1;
  fz_var(n);
  fz_try(ctx) {
    n = fz_count_pages(ctx, doc);
    // MuPDF takes the count from the page tree's /Count as stored, which may be negative.
    if (n < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", TREE_DAMAGED);
  }
  fz_catch(ctx) {
    remember(ctx, failure, TREE_DAMAGED);
    return -1;
  }
  return n;
}

bool page_open(fz_document* doc, int index) {
  for (fz_page* page = doc->open; page; page = page->next) {
    if (page->chapter == 0 && page->number == index) return true;
  }
  return false;
}

// `mapped`: the page map is loaded, so the lookup cannot go round a loop. `lookup_keeps`: a page
// newly loaded through the map carries a reference of the lookup's, given back here.
fz_page* load_page(fz_context* ctx, fz_document* doc, int index, bool mapped, bool lookup_keeps,
                   Failure* failure) {
  fz_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) {
    int n = fz_count_pages(ctx, doc);
    if (index < 0 || index >= n) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "page index %d out of range", index);
    }
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (pdf && !mapped && !renderer::page_lookup_sound(ctx, pdf, index)) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "%s", TREE_DAMAGED);
    }
    // An open page is handed out again without a lookup.
    const bool looked_up = mapped && lookup_keeps && !page_open(doc, index);
    page = fz_load_page(ctx, doc, index);
    if (looked_up) renderer::release_map_lookup(ctx, page);
  }
  fz_catch(ctx) {
    remember(ctx, failure, CANNOT_DISPLAY);
    return nullptr;
  }
  return page;
}

bool bound_page(fz_context* ctx, fz_page* page, fz_rect* out, Failure* failure) {
  fz_try(ctx) {
    // MuPDF shows a page without area as Letter; such a page has nothing to show. A page with
    // no /MediaBox at all is Letter, as every reader shows it.
    if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page)) {
      pdf_obj* box = pdf_dict_get_inheritable(ctx, pdf->obj, PDF_NAME(MediaBox));
      if (box && fz_is_empty_rect(pdf_to_rect(ctx, box))) {
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", NO_AREA);
      }
    }
    *out = fz_bound_page(ctx, page);
  }
  fz_catch(ctx) {
    remember(ctx, failure, CANNOT_DISPLAY);
    return false;
  }
  return true;
}

bool transform_page(fz_context* ctx, fz_page* page, fz_rect* bounds, fz_matrix* ctm,
                    Failure* failure) {
  fz_try(ctx) {
    pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
    if (!pdf) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF page");
    fz_rect box;
    pdf_page_transform(ctx, pdf, &box, ctm);
    *bounds = fz_bound_page(ctx, page);
  }
  fz_catch(ctx) {
    remember(ctx, failure, CANNOT_DISPLAY);
    return false;
  }
  return true;
}

}  // namespace

RenderDocument::Impl::~Impl() {
  // The map belongs to the document: dropped while the document is still open.
  if (mapped) renderer::unmap_pages(ctx.get(), doc.get());
}

renderer::OwnedPage RenderDocument::Impl::load(int index) const {
  if (first_loaded < 0) first_loaded = index;
  if (!map_tried && index != first_loaded) {
    map_tried = true;
    mapped = renderer::map_pages(ctx.get(), doc.get(), &lookup_keeps);
  }
  Failure failure{};
  renderer::OwnedPage page(ctx.get(),
                           load_page(ctx.get(), doc.get(), index, mapped, lookup_keeps, &failure));
  if (!page) throw RenderError(failure.message);
  return page;
}

fz_rect RenderDocument::Impl::bounds(fz_page* page) const {
  Failure failure{};
  fz_rect r{};
  if (!bound_page(ctx.get(), page, &r, &failure)) throw RenderError(failure.message);
  return r;
}

void RenderDocument::Impl::check_content(fz_page* page, fz_cookie* cookie) const {
  Failure failure{};
  if (!renderer::content_within_budget(ctx.get(), page, MAX_PAGE_CONTENT_BYTES, cookie, &failure)) {
    if (cookie && cookie->abort) throw RenderTimeout(failure.message);
    throw RenderError(failure.message);
  }
}

RenderDocument::RenderDocument(const std::string& path) : impl_(std::make_unique<Impl>()) {
  Failure failure{};
  fz_context* ctx = impl_->ctx.get();
  impl_->doc = renderer::OwnedDocument(ctx, open_document(ctx, path.c_str(), &failure));
  if (!impl_->doc) throw RenderError(failure.message);
}

RenderDocument::~RenderDocument() = default;
RenderDocument::RenderDocument(RenderDocument&&) noexcept = default;
RenderDocument& RenderDocument::operator=(RenderDocument&&) noexcept = default;

int RenderDocument::page_count() const {
  Failure failure{};
  int n = count_pages(impl_->ctx.get(), impl_->doc.get(), &failure);
  if (n < 0) throw RenderError(failure.message);
  return n;
}

DisplaySize RenderDocument::page_size(int index) const {
  const auto page = impl_->load(index);
  const fz_rect r = impl_->bounds(page.get());
  return {static_cast<double>(r.x1) - r.x0, static_cast<double>(r.y1) - r.y0};
}

std::vector<DisplaySize> RenderDocument::page_sizes() const {
  const int count = page_count();
  std::vector<double> pairs(2 * static_cast<size_t>(count));
  std::vector<DisplaySize> sizes;
  sizes.reserve(static_cast<size_t>(count));
  if (renderer::walk_page_sizes(impl_->ctx.get(), impl_->doc.get(), count, pairs.data())) {
    for (int i = 0; i < count; ++i) sizes.push_back({pairs[2 * i], pairs[2 * i + 1]});
  } else {
    for (int i = 0; i < count; ++i) sizes.push_back(page_size(i));
  }
  return sizes;
}

int RenderDocument::object_count() const { return xref_length(impl_->ctx.get(), impl_->doc.get()); }

void RenderDocument::save_repaired(const std::string& target) const {
  Failure failure{};
  if (!save_document(impl_->ctx.get(), impl_->doc.get(), target.c_str(), &failure)) {
    throw RenderError(failure.message);
  }
}

std::vector<PageObjectId> RenderDocument::page_objects() const {
  const int count = page_count();
  std::vector<int> pairs(2 * static_cast<size_t>(count));
  renderer::page_object_ids(impl_->ctx.get(), impl_->doc.get(), count, pairs.data());
  std::vector<PageObjectId> ids;
  ids.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ids.push_back({pairs[2 * i], pairs[2 * i + 1]});
  return ids;
}

PageTransform RenderDocument::page_transform(int index) const {
  const auto page = impl_->load(index);
  Failure failure{};
  fz_rect bounds{};
  fz_matrix ctm{};
  if (!transform_page(impl_->ctx.get(), page.get(), &bounds, &ctm, &failure)) {
    throw RenderError(failure.message);
  }
  // Rendering shifts the bounds to the pixmap's origin; the transform does the same.
  const double e = static_cast<double>(ctm.e) - bounds.x0;
  const double f = static_cast<double>(ctm.f) - bounds.y0;
  Matrix m{ctm.a, ctm.b, ctm.c, ctm.d, e, f};
  return {{static_cast<double>(bounds.x1) - bounds.x0, static_cast<double>(bounds.y1) - bounds.y0},
          m};
}

}  // namespace paperwren
