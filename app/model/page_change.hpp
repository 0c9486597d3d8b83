#pragma once

namespace paperwren {

// What an edit of the work copy changed, as the edit itself reports it: the pending marks and
// the text records follow the pages it moved, and the window redraws what it touched.
struct PageChange {
  enum class Kind {
    document,   // anything in the document; nothing moved that is known of
    drawn,      // marks added to one page
    marked,     // the pending redaction marks of one page; the file is as it was
    turned,     // one page turned by `degrees` (clockwise positive)
    flattened,  // one page's pending marks burned in
    removed,    // one page gone; later pages move down by one
    inserted,   // one page put in at `page`; that page and later ones move up by one
  };
  Kind kind = Kind::document;
  int page = 0;
  int degrees = 0;
  // turned: the page's size as shown before the turn.
  double width = 0, height = 0;

  static PageChange document() { return {}; }
  static PageChange drawn(int page) { return {Kind::drawn, page, 0, 0, 0}; }
  static PageChange marked(int page) { return {Kind::marked, page, 0, 0, 0}; }
  static PageChange turned(int page, int degrees, double width, double height) {
    return {Kind::turned, page, degrees, width, height};
  }
  static PageChange flattened(int page) { return {Kind::flattened, page, 0, 0, 0}; }
  static PageChange removed(int page) { return {Kind::removed, page, 0, 0, 0}; }
  static PageChange inserted(int page) { return {Kind::inserted, page, 0, 0, 0}; }
};

}  // namespace paperwren
