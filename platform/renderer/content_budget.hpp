#pragma once

#include <cstdint>

#include "platform/renderer/mupdf.hpp"

namespace paperwren::renderer {

// What a page may make MuPDF decode before it is drawn. A few bytes of nested Flate can inflate
// to terabytes, and MuPDF would decode and lex all of it; the content that a page runs (its
// contents, its form XObjects and tiling patterns, its annotations' appearances, the declared
// sizes of its images) is therefore measured first, by decoding without interpreting, and a page
// over the budget is refused. The measurement runs under the render's own deadline.
//
// False, with the reason in `failure`, when the page's content is beyond `limit` bytes or
// MAX_PAGE_IMAGE_PIXELS, or its measurement outlasts the cookie's deadline.
bool content_within_budget(fz_context* ctx, fz_page* page, uint64_t limit, fz_cookie* cookie,
                           Failure* failure);

}  // namespace paperwren::renderer
