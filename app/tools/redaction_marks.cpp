/*
 * Keeps the pending redaction rectangles of each page index and moves them with their page when
 * that page is turned or deleted.
 */
#include "app/tools/redaction_marks.hpp"

#include <algorithm>
#include <utility>

namespace paperwren {

std::vector<PageRect> RedactionMarks::for_page(int page) const {
  auto it = marks_.find(page);
  return it == marks_.end() ? std::vector<PageRect>{} : it->second;
}

bool RedactionMarks::empty() const {
  return std::all_of(marks_.begin(), marks_.end(), [](const auto& e) { return e.second.empty(); });
}

void RedactionMarks::rotate_page(int page, int degrees, double width, double height) {
  auto it = marks_.find(page);
  if (it == marks_.end()) return;
  // The turn is normalised to 0 to 3 clockwise quarters. For example, -90 gives ((-1) % 4 + 4) % 4
  // = 3, and 450 gives 1.
  const int quarter_turns = ((degrees / 90) % 4 + 4) % 4;
  for (int turn = 0; turn < quarter_turns; ++turn) {
    // A clockwise quarter turn of a width x height page: (x, y) -> (height - y, x).
    for (auto& r : it->second) r = {height - r.y1, r.x1, height - r.y2, r.x2};
    std::swap(width, height);
  }
}

// Marks of the deleted page are dropped and later pages shift down by one, so marks on page 5 move
// to 4 when page 3 goes.
void RedactionMarks::delete_page(int page) {
  std::map<int, std::vector<PageRect>> moved;
  for (auto& [index, rects] : marks_) {
    if (index < page) moved[index] = std::move(rects);
    if (index > page) moved[index - 1] = std::move(rects);
  }
  marks_ = std::move(moved);
}

}  // namespace paperwren
