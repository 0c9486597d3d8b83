#pragma once

#include "platform/renderer/mupdf.hpp"

namespace paperwren::renderer {

// A form that sets /NeedAppearances asks the reader to draw its fields from their values: the
// stored appearances may be empty or stale. The page's text and choice widgets get fresh ones in
// the in-memory document (the file is not written); check boxes keep their state appearances.
// A password field is drawn with one bullet per character, never its value.
// A failure leaves the page with the appearances it has.
void synthesise_requested_appearances(fz_context* ctx, fz_page* page);

}  // namespace paperwren::renderer
