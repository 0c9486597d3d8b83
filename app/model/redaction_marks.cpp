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

MarkMove RedactionMarks::rotate_page(int page, int degrees, double width, double height) {
  const MarkMove move{MarkMove::Kind::rotate, page, degrees, width, height, {}};
  auto it = marks_.find(page);
  if (it == marks_.end()) return move;
  const int quarter_turns = ((degrees / 90) % 4 + 4) % 4;
  for (int turn = 0; turn < quarter_turns; ++turn) {
    // A clockwise quarter turn of a width x height page: (x, y) -> (height - y, x).
    for (auto& r : it->second) r = {height - r.y1, r.x1, height - r.y2, r.x2};
    std::swap(width, height);
  }
  return move;
}

MarkMove RedactionMarks::delete_page(int page) {
  MarkMove move{MarkMove::Kind::remove, page, 0, 0, 0, for_page(page)};
  std::map<int, std::vector<PageRect>> moved;
  for (auto& [index, rects] : marks_) {
    if (index < page) moved[index] = std::move(rects);
    if (index > page) moved[index - 1] = std::move(rects);
  }
  marks_ = std::move(moved);
  return move;
}

MarkMove RedactionMarks::apply_page(int page) {
  MarkMove move{MarkMove::Kind::apply, page, 0, 0, 0, for_page(page)};
  clear_page(page);
  return move;
}

void RedactionMarks::redo(const MarkMove& move) {
  if (move.kind == MarkMove::Kind::rotate) {
    rotate_page(move.page, move.degrees, move.width, move.height);
  } else if (move.kind == MarkMove::Kind::apply) {
    clear_page(move.page);
  } else {
    delete_page(move.page);
  }
}

void RedactionMarks::undo(const MarkMove& move) {
  if (move.kind == MarkMove::Kind::rotate) {
    const bool sideways = ((move.degrees / 90) % 2) != 0;
    rotate_page(move.page, -move.degrees, sideways ? move.height : move.width,
                sideways ? move.width : move.height);
    return;
  }
  if (move.kind == MarkMove::Kind::apply) {
    // The burned marks are pending again, before any drawn since.
    auto& rects = marks_[move.page];
    rects.insert(rects.begin(), move.removed.begin(), move.removed.end());
    return;
  }
  std::map<int, std::vector<PageRect>> moved;
  for (auto& [index, rects] : marks_)
    moved[index < move.page ? index : index + 1] = std::move(rects);
  if (!move.removed.empty()) moved[move.page] = move.removed;
  marks_ = std::move(moved);
}

std::string page_list_text(const std::vector<int>& pages) {
  std::string out = pages.size() == 1 ? "page " : "pages ";
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) out += i + 1 == pages.size() ? " and " : ", ";
    out += std::to_string(pages[i] + 1);
  }
  return out;
}

}  // namespace paperwren
