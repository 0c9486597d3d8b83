#include "app/model/rect_kind_looks.hpp"

namespace paperwren {

namespace {

constexpr bool every_kind_has_a_look() {
  for (int k = 0; k < static_cast<int>(RectKind::count); ++k) {
    bool found = false;
    for (const auto& row : RECT_KIND_LOOKS) found = found || row.kind == static_cast<RectKind>(k);
    if (!found) return false;
  }
  return true;
}
static_assert(every_kind_has_a_look(), "every kind has its row");

}  // namespace

const RectKindLook& rect_kind_look(RectKind kind) {
  for (const auto& row : RECT_KIND_LOOKS) {
    if (row.kind == kind) return row;
  }
  // Every kind has its row; a value cast from elsewhere is shown as a box.
  return rect_kind_look(RectKind::box);
}

}  // namespace paperwren
