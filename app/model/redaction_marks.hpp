#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/model/page_change.hpp"
#include "platform/geometry.hpp"

namespace paperwren {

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

  // The marks follow an edit's pages: those of a turned page turn with it (measured on the page
  // as shown before the turn), those of a removed page go and later pages' move down, an inserted
  // page moves later pages' up, and a flattened page's are no longer pending. Returns the marks
  // that went, which follow_back needs to put them back.
  std::vector<PageRect> follow(const PageChange& change);
  // Moves the marks back as they stood before `change`, which took away `removed`.
  void follow_back(const PageChange& change, const std::vector<PageRect>& removed);

  const std::map<int, std::vector<PageRect>>& by_page() const { return marks_; }

 private:
  void turn(int page, int degrees, double width, double height);
  // Pages from `page` on move by `by` (one down or one up); a page moved down onto `page - 1`
  // never exists, since the removed page's marks are taken first.
  void renumber(int page, int by);

  std::map<int, std::vector<PageRect>> marks_;
};

// 0-based page indices as the user counts them: "page 2", "pages 1 and 3", "pages 1, 2 and 5".
std::string page_list_text(const std::vector<int>& pages);
// The sentence that warns that the marks on `pages` are still pending, with their content still in
// the document; empty when no page has any.
std::string pending_marks_note(const std::vector<int>& pages);

}  // namespace paperwren
