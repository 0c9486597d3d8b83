#pragma once

class QPDF;

namespace paperwren {

// Gives every page its own resources dictionary holding only what its content names, so that an
// object only a removed page drew (an image, form, font, pattern or shading listed in a dictionary
// that pages shared, or that the page tree handed down) is no longer reachable and leaves at the
// write. Forms, tiling patterns, Type 3 fonts and appearance streams reached from a page get their
// own pruned copies the same way. Content that cannot be read keeps its resources whole.
void prune_page_resources(QPDF& pdf);

}  // namespace paperwren
