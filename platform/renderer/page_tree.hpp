#pragma once

#include "platform/renderer/mupdf.hpp"

namespace paperwren::renderer {

// Bounded walks of a PDF's page tree, sound on damaged trees (loops, false counts, depth).

// False when MuPDF's own lookup of page `index` would not end. May raise: call inside fz_try.
int page_lookup_sound(fz_context* ctx, pdf_document* doc, int index);

// Every page's shown size from one bounded walk of the page tree, without loading the pages:
// for a long document that is the difference between seconds and milliseconds. Fills `out` with
// width, height pairs; false when the tree does not hold exactly `count` pages in reach, so the
// caller measures page by page instead.
bool walk_page_sizes(fz_context* ctx, fz_document* doc, int count, double* out);

// Fills `out` with a number, generation pair for each of the `count` pages, in the order in which
// MuPDF finds them (zeros for a page it cannot find).
void page_object_ids(fz_context* ctx, fz_document* doc, int count, int* out);

// MuPDF finds a page by walking down its page tree from the root, so loading every page of a
// long flat tree costs time quadratic in its length. Its page map finds each page at once; it is
// kept only where it names, for every index, the page that the bounded walk finds (MuPDF builds
// it by other rules, which differ on damaged trees). True when the map is loaded; the caller
// drops it with unmap_pages. `lookup_keeps`: each page newly loaded through the map carries a
// reference from the lookup that the caller gives back with release_map_lookup.
bool map_pages(fz_context* ctx, fz_document* doc, bool* lookup_keeps);
void unmap_pages(fz_context* ctx, fz_document* doc);
// Drops the page object reference that a lookup through the page map took for `page`.
void release_map_lookup(fz_context* ctx, fz_page* page);

}  // namespace paperwren::renderer
