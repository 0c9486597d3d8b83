#pragma once

#include <string>
#include <vector>

#include "platform/raster_image.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/x_input.hpp"

namespace paperwren::testing {

// A blank page of the given size in points.
inline PageSpec sized_page(double width, double height) {
  PageSpec page;
  page.media = {0, 0, width, height};
  return page;
}

// The window with a document open at a known zoom, and pointer gestures on its page canvas
// given in page points.
class ToolsTest : public AppTest {
 protected:
  // Opens `pages` and shows the first page at `zoom`, scrolled to the top-left corner.
  void open_at_zoom(const std::vector<PageSpec>& pages, double zoom);
  // The window position of page point p (the reverse of App::pt, scroll offsets included).
  std::pair<int, int> window_xy(const PagePoint& p);
  // The screen position of page point p, for real pointer input.
  ScreenPoint on_page(const PagePoint& p);
  // The toolbar button captioned `caption` (a failure, and no widget, when there is none).
  tk::Widget toolbar_button(const std::string& caption);
  void press_at(const PagePoint& p);
  void drag_to(const PagePoint& p);
  void release_at(const PagePoint& p);
  // Press at `from`, one motion to `to` and the release there.
  void gesture(const PagePoint& from, const PagePoint& to);

  // Canvas items other than the page image.
  std::vector<std::string> overlay_items();
  std::string item_option(const std::string& id, const std::string& option);

  // The toplevel window with this title, or "" when none is open.
  std::string dialog(const std::string& title);

  // A text box on page 0 with its top-left corner at (x, y), placed as Add Text places one:
  // written into the work copy and kept for editing, one undoable edit.
  void place_text(const std::string& text, double x, double y, double w, double h, double size);

  std::string work_bytes();
  // The current work copy's page rendered at scale 1.
  RasterImage render_work(int page = 0);
};

}  // namespace paperwren::testing
