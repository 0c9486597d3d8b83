#pragma once

#include "platform/renderer/deadline.hpp"
#include "platform/renderer/handles.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

// What a RenderDocument holds: its own context, and the document opened in it (dropped first).
struct RenderDocument::Impl {
  renderer::OwnedContext ctx;
  renderer::OwnedDocument doc;
  // The page map is made once a second page is loaded: a single page, however often it is
  // measured and drawn, needs no walk of the tree.
  mutable int first_loaded = -1;
  mutable bool map_tried = false;
  mutable bool mapped = false;
  mutable bool lookup_keeps = false;
  mutable renderer::Watch watch;

  Impl() = default;
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Loads page `index` for the lifetime of one call, refusing a page that a damaged page tree
  // would not let MuPDF find.
  renderer::OwnedPage load(int index) const;
  // The page's shown bounds; refuses a page without area.
  fz_rect bounds(fz_page* page) const;
  // Refuses a page whose content is beyond the budget (RenderTimeout when the cookie's deadline
  // passed during the measurement).
  void check_content(fz_page* page, fz_cookie* cookie) const;
};

}  // namespace paperwren
