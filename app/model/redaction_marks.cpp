/*
 * Keeps pending redaction marks in a map from page index to rectangles and moves them when an edit
 * turns, removes, inserts or flattens pages. follow applies a PageChange and returns the marks it
 * dropped; follow_back takes that same change and those marks and undoes it, so the two calls pair
 * with matching arguments. A page can keep an empty list after clear_page, and empty and pages
 * count such a page as having no marks. The two text helpers turn page indices into the 1-based
 * wording of the pending warning.
 */
#include "app/model/redaction_marks.hpp"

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

std::vector<int> RedactionMarks::pages() const {
  std::vector<int> out;
  for (const auto& [page, rects] : marks_) {
    if (!rects.empty()) out.push_back(page);
  }
  return out;
}

void RedactionMarks::turn(int page, int degrees, double width, double height) {
  auto it = marks_.find(page);
  if (it == marks_.end()) return;
  // Degrees, negative ones too, are reduced to 0 to 3 clockwise quarter turns: -90 gives ((-1 % 4)
  // + 4) % 4 = 3.
  const int quarter_turns = ((degrees / 90) % 4 + 4) % 4;
  for (int turn = 0; turn < quarter_turns; ++turn) {
    // A clockwise quarter turn of a width x height page: (x, y) -> (height - y, x).
    for (auto& r : it->second) r = {height - r.y1, r.x1, height - r.y2, r.x2};
    // After each quarter turn the page shown lies on its side, so the next turn measures against
    // the swapped height.
    std::swap(width, height);
  }
}

void RedactionMarks::renumber(int page, int by) {
  std::map<int, std::vector<PageRect>> moved;
  // Indices below `page` keep their place and all others shift by `by`: once page 2 is erased,
  // renumber(3, -1) moves the marks of pages 3 and 4 to 2 and 3.
  for (auto& [index, rects] : marks_) moved[index < page ? index : index + by] = std::move(rects);
  marks_ = std::move(moved);
}

std::vector<PageRect> RedactionMarks::follow(const PageChange& change) {
  using Kind = PageChange::Kind;
  std::vector<PageRect> removed;
  switch (change.kind) {
    case Kind::document:
    case Kind::drawn:
    case Kind::marked:
      break;
    case Kind::turned:
      turn(change.page, change.degrees, change.width, change.height);
      break;
    case Kind::flattened:
      removed = for_page(change.page);
      clear_page(change.page);
      break;
    case Kind::removed:
      removed = for_page(change.page);
      // The page's entry is erased before renumbering, so page + 1 can move onto its index without
      // merging with it.
      marks_.erase(change.page);
      renumber(change.page + 1, -1);
      break;
    case Kind::inserted:
      renumber(change.page, 1);
      break;
  }
  return removed;
}

void RedactionMarks::follow_back(const PageChange& change, const std::vector<PageRect>& removed) {
  using Kind = PageChange::Kind;
  switch (change.kind) {
    case Kind::document:
    case Kind::drawn:
    case Kind::marked:
      break;
    case Kind::turned: {
      // A quarter or three-quarter turn left the page on its side, so the turn back measures the
      // page as it is now shown, with width and height swapped; a half turn leaves them as they
      // were.
      const bool sideways = ((change.degrees / 90) % 2) != 0;
      turn(change.page, -change.degrees, sideways ? change.height : change.width,
           sideways ? change.width : change.height);
      break;
    }
    case Kind::flattened: {
      // The burned marks are pending again, before any drawn since.
      auto& rects = marks_[change.page];
      rects.insert(rects.begin(), removed.begin(), removed.end());
      break;
    }
    case Kind::removed:
      // Taking a removal back inserts the page again, with the marks it had.
      renumber(change.page, 1);
      // Only a non-empty list is put back, so a page that had no marks gets no entry.
      if (!removed.empty()) marks_[change.page] = removed;
      break;
    case Kind::inserted:
      // Taking an insertion back removes the page again, with any marks drawn on it since.
      marks_.erase(change.page);
      renumber(change.page + 1, -1);
      break;
  }
}

std::string page_list_text(const std::vector<int>& pages) {
  std::string out = pages.size() == 1 ? "page " : "pages ";
  for (size_t i = 0; i < pages.size(); ++i) {
    // Each item after the first is joined by ", ", except the last, which takes " and "; every
    // index is shown plus one.
    if (i > 0) out += i + 1 == pages.size() ? " and " : ", ";
    out += std::to_string(pages[i] + 1);
  }
  return out;
}

std::string pending_marks_note(const std::vector<int>& pages) {
  // When there are pages, the note starts with two line breaks, so it stands as its own paragraph
  // after the text it follows.
  if (pages.empty()) return {};
  return "\n\nThe marks on " + page_list_text(pages) +
         " are still pending: their content is still in the document until you apply "
         "redactions on " +
         (pages.size() == 1 ? "that page." : "each of those pages.");
}

}  // namespace paperwren
