#include "app/model/rect_kind_looks.hpp"

namespace paperwren {

static_assert(has_every_rect_kind(RECT_KIND_LOOKS), "every kind has its row");

const RectKindLook& rect_kind_look(RectKind kind) {
  for (const auto& row : RECT_KIND_LOOKS) {
    if (row.kind == kind) return row;
  }
  // Every kind has its row; a value cast from elsewhere is shown as a box.
  return rect_kind_look(RectKind::box);
}

}  // namespace paperwren
