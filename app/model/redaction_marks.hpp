#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/geometry.hpp"

namespace paperwren {

// How a page edit moved the pending marks, so that Undo and Redo can move them back and forth.
struct MarkMove {
  enum class Kind { rotate, remove, apply };
  Kind kind = Kind::rotate;
  int page = 0;
  int degrees = 0;                // rotate: the turn
  double width = 0, height = 0;   // rotate: the page as shown before the turn
  std::vector<PageRect> removed;  // remove: the deleted page's marks; apply: the burned marks
};

// Pending redaction marks by 0-based page index, in memory only. The marks follow their page
// when pages turn or go, so a mark is never applied to a page it was not drawn on.
class RedactionMarks {
 public:
  void add(int page, const PageRect& rect) { marks_[page].push_back(rect); }
  // The page's marks; empty when it has none.
  std::vector<PageRect> for_page(int page) const;
  void clear_page(int page) { marks_[page].clear(); }
  void clear() { marks_.clear(); }
  bool empty() const;
  // The 0-based indices of the pages that have marks, in order.
  std::vector<int> pages() const;

  // The page turned by `degrees` (a multiple of 90, clockwise positive) while shown
  // `width` x `height` points: its marks turn with it.
  MarkMove rotate_page(int page, int degrees, double width, double height);
  // The page removed: its marks go and those of later pages move down by one.
  MarkMove delete_page(int page);
  // The page's marks burned in: they are no longer pending.
  MarkMove apply_page(int page);

  // Moves the marks as the edit did again, or back as before it.
  void redo(const MarkMove& move);
  void undo(const MarkMove& move);

  const std::map<int, std::vector<PageRect>>& by_page() const { return marks_; }

 private:
  std::map<int, std::vector<PageRect>> marks_;
};

// 0-based page indices as the user counts them: "page 2", "pages 1 and 3", "pages 1, 2 and 5".
std::string page_list_text(const std::vector<int>& pages);

}  // namespace paperwren
