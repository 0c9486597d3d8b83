/*
 * Test helpers that drive the app's page canvas in page points. A point goes through
 * App::canvas_xy, and the canvas's current scroll offset is taken off to give window pixels. The
 * press, drag and release helpers send those pixels as synthetic button events, and on_page turns
 * them into screen pixels for real pointer input. The coordinate helpers expect a started app with
 * a document open, as open_at_zoom leaves it. The rest inspect canvas items, toplevel dialogs and
 * the session's work copy.
 */
#include "tests/app/tools_fixture.hpp"

#include <cmath>

#include "app/model/text_box_layout.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren::testing {

void ToolsTest::open_at_zoom(const std::vector<PageSpec>& pages, double zoom) {
  start();
  open_document(pages);
  app->_set_zoom(zoom);
  // Moves both views to the start of their scroll region after the zoom, whatever the view was
  // before.
  call({app->page_canvas().path(), "xview", "moveto", "0"});
  call({app->page_canvas().path(), "yview", "moveto", "0"});
  // Lets the zoom and scroll take effect before the test reads any positions.
  settle();
}

std::pair<int, int> ToolsTest::window_xy(const PagePoint& p) {
  const auto [cx, cy] = app->canvas_xy(p);
  // canvasx of window x 0 is the canvas coordinate at the window's left edge. For example, with
  // the view scrolled by 40, a point at canvas x 140 lands at window x 100.
  const double left = std::stod(call({app->page_canvas().path(), "canvasx", "0"}));
  const double top = std::stod(call({app->page_canvas().path(), "canvasy", "0"}));
  // Rounds to the nearest pixel rather than truncating, so 99.5 becomes 100, not 99.
  return {static_cast<int>(std::lround(cx - left)), static_cast<int>(std::lround(cy - top))};
}

ScreenPoint ToolsTest::on_page(const PagePoint& p) {
  const auto [x, y] = window_xy(p);
  // The canvas's top-left on the screen plus the window offset gives the absolute position that
  // real input needs.
  return {app->page_canvas().winfo("rootx") + x, app->page_canvas().winfo("rooty") + y};
}

tk::Widget ToolsTest::toolbar_button(const std::string& caption) {
  for (const auto& b : app->toolbar().children()) {
    // Matches the exact text of each button's .caption child, and the first match wins.
    if (widget(b.path() + ".caption").cget("-text") == caption) return b;
  }
  // ADD_FAILURE records the failure without ending the test, so the caller gets an empty widget.
  ADD_FAILURE() << "no toolbar button " << caption;
  return {};
}

void ToolsTest::press_at(const PagePoint& p) {
  const auto [x, y] = window_xy(p);
  // A synthetic event at window coordinates, delivered to the canvas bindings without moving the
  // real pointer.
  generate(app->page_canvas().path(), "<ButtonPress-1>",
           {{"-x", std::to_string(x)}, {"-y", std::to_string(y)}});
}

void ToolsTest::drag_to(const PagePoint& p) {
  const auto [x, y] = window_xy(p);
  generate(app->page_canvas().path(), "<B1-Motion>",
           {{"-x", std::to_string(x)}, {"-y", std::to_string(y)}});
}

void ToolsTest::release_at(const PagePoint& p) {
  const auto [x, y] = window_xy(p);
  generate(app->page_canvas().path(), "<ButtonRelease-1>",
           {{"-x", std::to_string(x)}, {"-y", std::to_string(y)}});
}

void ToolsTest::gesture(const PagePoint& from, const PagePoint& to) {
  press_at(from);
  // Sends a single motion event, so handlers see a jump straight from one point to the other with
  // nothing in between.
  drag_to(to);
  release_at(to);
}

std::vector<std::string> ToolsTest::overlay_items() {
  std::vector<std::string> out;
  for (const auto& id : tk->call_list({app->page_canvas().path(), "find", "all"})) {
    // An item is dropped only when it is an image showing the page photo; every other item, other
    // images included, counts as overlay.
    if (call({app->page_canvas().path(), "type", id}) == "image" &&
        item_option(id, "-image") == app->page_photo()->name()) {
      continue;
    }
    out.push_back(id);
  }
  return out;
}

std::string ToolsTest::item_option(const std::string& id, const std::string& option) {
  return call({app->page_canvas().path(), "itemcget", id, option});
}

std::string ToolsTest::dialog(const std::string& title) {
  for (const auto& w : tk->call_list({"winfo", "children", "."})) {
    // winfo toplevel of a child equals the child itself only for toplevel windows, so plain
    // widgets are skipped. The first toplevel with exactly this title wins.
    if (call({"winfo", "toplevel", w}) == w && call({"wm", "title", w}) == title) return w;
  }
  return "";
}

void ToolsTest::place_text(const std::string& text, double x, double y, double w, double h,
                           double size) {
  const auto placed = place_text_box(text, 0, x, y, w, h, size, "Helvetica", {});
  // ASSERT_TRUE returns from this void helper on failure, so nothing is placed when the text does
  // not fit.
  ASSERT_TRUE(placed) << text << " does not fit its box";
  app->session().place_text(placed->record, placed->marks);
}

std::string ToolsTest::work_bytes() { return read_bytes(*app->session().work()); }

RasterImage ToolsTest::render_work(int page) {
  return RenderDocument(*app->session().work()).render(page, 1.0);
}

}  // namespace paperwren::testing
