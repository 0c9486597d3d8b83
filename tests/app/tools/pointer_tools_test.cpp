/*
 * Tests how arming a tool sets the canvas cursor, heading, status and button highlight, and how
 * presses, drags and releases on the page canvas become overlay previews and then committed marks.
 * Each test opens a document through the fixture at a chosen zoom and arms a mode. It then drives
 * the pointer with press_at, drag_to and release_at in page points, or with raw Tk events in
 * window pixels. It checks canvas items, the status line, session state, the work copy's bytes and
 * rendered pages. The armed mode decides what a press starts and what a release commits.
 */
#include <algorithm>
#include <cmath>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "tests/app/tools_fixture.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

using PointerToolsTest = ToolsTest;

// One row per mode: the key passed to arm, the Tk cursor name the canvas should show, and the
// heading text, which also starts the status line.
struct ArmCase {
  std::string mode;
  std::string cursor;
  std::string title;
};

class ArmTest : public ToolsTest, public ::testing::WithParamInterface<ArmCase> {};

TEST_P(ArmTest, MarksButtonSetsCursorHeadingAndStatus) {
  const ArmCase& k = GetParam();
  open_at_zoom({PageSpec{}}, 1.0);
  app->arm(k.mode);
  EXPECT_EQ(app->mode(), k.mode);
  EXPECT_EQ(app->page_canvas().cget("-cursor"), k.cursor);
  EXPECT_EQ(app->tool_title().cget("-text"), k.title);
  EXPECT_EQ(app->status_line().cget("-text"), k.title + " active \u2014 click or drag on the PDF");
  for (const auto& [key, button] : app->tool_buttons()) {
    // Every button in tool_buttons is checked: only the armed mode's frame has a highlight
    // thickness of 2, and all others have 0.
    EXPECT_EQ(button->frame.cget("-highlightthickness"), key == k.mode ? "2" : "0") << key;
  }
}

// Drawing-area tools (textbox, highlight, redactmark) use a crosshair and draw uses a pencil; the
// click-to-place tools and select keep the arrow.
INSTANTIATE_TEST_SUITE_P(Modes, ArmTest,
                         ::testing::Values(ArmCase{"select", "arrow", "Select"},
                                           ArmCase{"textbox", "crosshair", "Text Box"},
                                           ArmCase{"draw", "pencil", "Draw"},
                                           ArmCase{"highlight", "crosshair", "Highlight"},
                                           ArmCase{"signature", "arrow", "Signature"},
                                           ArmCase{"check", "arrow", "Check"},
                                           ArmCase{"redactmark", "crosshair", "Redact"}));

// With no document open, arm leaves mode() unset, keeps the previous status text and highlights no
// button.
TEST_F(PointerToolsTest, ArmingWithoutDocumentChangesNothing) {
  start();
  const std::string status = app->status_line().cget("-text");
  app->arm("draw");
  EXPECT_FALSE(app->mode());
  EXPECT_EQ(app->status_line().cget("-text"), status);
  for (const auto& [key, button] : app->tool_buttons()) {
    EXPECT_EQ(button->frame.cget("-highlightthickness"), "0") << key;
  }
}

// Arming while a preview is up clears it from the canvas and from the gesture's own list; the
// gesture object itself stays.
TEST_F(PointerToolsTest, ArmingRemovesThePreview) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->arm("highlight");
  press_at({100, 100});
  drag_to({200, 150});
  ASSERT_EQ(overlay_items().size(), 1u);
  app->arm("draw");
  EXPECT_TRUE(overlay_items().empty());
  ASSERT_NE(app->gesture(), nullptr);
  EXPECT_TRUE(app->gesture()->preview_items().empty());
}

TEST_F(PointerToolsTest, PointerPositionsBecomePagePoints) {
  open_at_zoom({sized_page(200, 200)}, 2.0);
  // At zoom 2 with a 30-pixel margin, a window point maps to ((x - 30) / 2, (y - 30) / 2): (130,
  // 60) gives (50, 15), and (1000, 900) gives (485, 435).
  ASSERT_EQ(app->view().margin(), 30);
  ASSERT_DOUBLE_EQ(app->render_scale(), 2.0);
  auto at = [&](int x, int y) {
    tk::Event e;
    e.x = x;
    e.y = y;
    return app->pt(e);
  };
  EXPECT_EQ(at(30, 30), (PagePoint{0, 0}));
  // Any coordinate below the margin yields no point, even when the other coordinate lies well
  // inside.
  EXPECT_FALSE(at(29, 200));
  EXPECT_FALSE(at(200, 29));
  EXPECT_EQ(at(130, 60), (PagePoint{50, 15}));
  EXPECT_EQ(at(1000, 900), (PagePoint{485, 435}));  // beyond the page, still a point
  // canvas_xy is the inverse: (50, 15) maps back to canvas (130, 60).
  const auto [cx, cy] = app->canvas_xy({50, 15});
  EXPECT_DOUBLE_EQ(cx, 130);
  EXPECT_DOUBLE_EQ(cy, 60);
}

TEST_F(PointerToolsTest, ConversionIncludesTheScrollOffset) {
  open_at_zoom({PageSpec{}}, 2.0);
  // With an increment of 1 pixel, scrolling 100 units moves the view down 100 pixels. Window y 30
  // is then canvas y 130, which is (130 - 30) / 2 = 50 points.
  app->page_canvas().configure({{"-yscrollincrement", "1"}});
  call({app->page_canvas().path(), "yview", "scroll", "100", "units"});
  tk::Event e;
  e.x = 30;
  e.y = 30;
  const auto p = app->pt(e);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->x, 0);
  EXPECT_DOUBLE_EQ(p->y, 100 / 2.0);
}

// A lone press draws nothing, and the first drag gives a two-point line in red, 3 wide with round
// caps.
TEST_F(PointerToolsTest, InkPreviewFollowsTheStrokeAndCommitsSmoothed) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->arm("draw");
  press_at({100, 100});
  EXPECT_TRUE(overlay_items().empty());
  drag_to({200, 100});
  // Two points draw the line already, before smoothing applies.
  auto items = overlay_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(call({app->page_canvas().path(), "type", items[0]}), "line");
  EXPECT_EQ(item_option(items[0], "-fill"), "#e21b2d");
  EXPECT_EQ(std::stod(item_option(items[0], "-width")), 3.0);
  EXPECT_EQ(item_option(items[0], "-capstyle"), "round");
  drag_to({200, 200});
  items = overlay_items();
  ASSERT_EQ(items.size(), 1u);
  // After a third point the preview is smoothed: 24 coordinate values, which is 12 points.
  EXPECT_EQ(tk->split_list(call({app->page_canvas().path(), "coords", items[0]})).size(),
            24u);  // 12 points

  release_at({300, 300});
  // The commit marks the session dirty, removes the preview and leaves the draw mode armed for
  // another stroke.
  EXPECT_TRUE(app->session().dirty());
  EXPECT_TRUE(overlay_items().empty());
  const RasterImage page = render_work();
  // Halfway along the first segment the render is red: high red and low green channels.
  EXPECT_EQ(rgb_at(page, 150, 100)[0] > 180 && rgb_at(page, 150, 100)[1] < 90, true);
  // The release point is not part of the stroke.
  EXPECT_TRUE(is_white(page, 260, 260));
  EXPECT_EQ(app->mode(), "draw");
}

// The preview is a rectangle filled yellow with a gray50 stipple. The rendered result is checked
// inside the dragged area and just below it.
TEST_F(PointerToolsTest, HighlightPreviewAndTranslucentYellowResult) {
  open_at_zoom({text_page("Hello")}, 1.0);
  app->arm("highlight");
  press_at({100, 300});
  drag_to({300, 400});
  const auto items = overlay_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(call({app->page_canvas().path(), "type", items[0]}), "rectangle");
  EXPECT_EQ(item_option(items[0], "-fill"), "#ffe000");
  EXPECT_EQ(item_option(items[0], "-stipple"), "gray50");
  release_at({300, 400});
  const auto inside = rgb_at(render_work(), 200, 350);
  // High red and green with low blue is yellow, and the text under it does not turn the sample
  // dark.
  EXPECT_GT(inside[0], 200);
  EXPECT_GT(inside[1], 200);
  EXPECT_LT(inside[2], 200);
  EXPECT_TRUE(is_white(render_work(), 200, 450));
}

TEST_F(PointerToolsTest, CheckPreviewIsFixedInPixelsAndMarkAnchorsAtRelease) {
  open_at_zoom({PageSpec{}}, 2.0);
  app->arm("check");
  press_at({100, 100});
  auto items = overlay_items();
  // A press alone shows two items: a square box and a tick line.
  ASSERT_EQ(items.size(), 2u);
  const auto [x, y] = app->canvas_xy({100, 100});
  std::vector<double> box;
  for (const auto& v : tk->split_list(call({app->page_canvas().path(), "coords", items[0]})))
    box.push_back(std::stod(v));
  // The box is 24 pixels square around the press's canvas position. It does not scale with the
  // zoom of 2.
  EXPECT_EQ(box, (std::vector<double>{x - 12, y - 12, x + 12, y + 12}));
  EXPECT_EQ(call({app->page_canvas().path(), "type", items[1]}), "line");
  drag_to({150, 120});
  // Dragging moves the preview but adds no items.
  EXPECT_EQ(overlay_items().size(), 2u);
  release_at({150, 120});
  // The tick runs from the release point down to (x + 7, y + 8) and up to (x + 20, y - 8).
  EXPECT_FALSE(is_white(render_work(), 157, 128));
  // The press point stays white, so the committed tick sits where the button went up, not where it
  // went down.
  EXPECT_TRUE(is_white(render_work(), 100, 100));
}

// At zoom 4 each pixel is a quarter point. The first case has no motion, the second is 7.75 points
// wide, and the third is exactly 8 by 8.
TEST_F(PointerToolsTest, TextBoxGestureOpensAddTextFromEightPoints) {
  open_at_zoom({sized_page(100, 100)}, 4.0);
  struct Case {
    PagePoint from, to;
    bool opens;
  };
  // 0.25-point steps at this zoom: 7.75 points is short of the limit, 8 reaches it. Each case
  // starts elsewhere, so that no two presses make a double-click.
  for (const Case& k : {Case{{10, 10}, {10, 10}, false}, Case{{20, 20}, {27.75, 70}, false},
                        Case{{40, 40}, {48, 48}, true}}) {
    app->arm("textbox");
    press_at(k.from);
    // A press and release at the same point sends no motion, so no dashed preview is expected.
    if (!(k.to == k.from)) {
      drag_to(k.to);
      const auto items = overlay_items();
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(item_option(items[0], "-outline"), "#2f8cff");
      EXPECT_EQ(item_option(items[0], "-dash"), "5 3");
    }
    release_at(k.to);
    EXPECT_TRUE(overlay_items().empty());
    const std::string win = dialog("Add Text");
    EXPECT_EQ(!win.empty(), k.opens) << k.to.x;
    if (k.opens) {
      // A large enough box opens the dialog and returns the tool to select.
      EXPECT_EQ(app->mode(), "select");
      EXPECT_EQ(call({win + ".hint", "cget", "-text"}),
                "Type text for this 8 \u00d7 8 pt text box.");
      call({"destroy", win});
    } else {
      // A box that is too small keeps the textbox tool armed and asks for a larger drag.
      EXPECT_EQ(app->mode(), "textbox");
      EXPECT_EQ(app->status_line().cget("-text"), "Text Box: drag a larger rectangle.");
    }
  }
}

TEST_F(PointerToolsTest, PendingRedactionMarksStayDrawn) {
  open_at_zoom({PageSpec{}, PageSpec{}, PageSpec{}}, 1.0);
  // go_to_page takes a zero-based index: index 2 is shown to the user as page 3.
  app->go_to_page(2);
  app->render();
  const std::string before = work_bytes();
  app->arm("redactmark");
  press_at({50, 50});
  drag_to({150, 100});
  auto items = overlay_items();
  ASSERT_EQ(items.size(), 1u);
  // The live preview's fill differs from the fill used for pending marks, which marks_drawn picks
  // out.
  EXPECT_EQ(item_option(items[0], "-fill"), "#5b1117");
  release_at({150, 100});
  press_at({200, 300});
  drag_to({300, 350});
  release_at({300, 350});

  // Pending redactions are kept in page points per page and are not written into the document. The
  // work copy's bytes are unchanged, yet the session counts as dirty.
  EXPECT_EQ(app->session().redactions().for_page(2),
            (std::vector<PageRect>{{50, 50, 150, 100}, {200, 300, 300, 350}}));
  EXPECT_TRUE(app->session().redactions().for_page(0).empty());
  EXPECT_EQ(app->status_line().cget("-text"),
            "Redaction marked on page 3. Apply Redactions permanently removes it.");
  EXPECT_TRUE(app->session().dirty());
  EXPECT_EQ(work_bytes(), before);

  // Collects the canvas coordinates of every overlay item with the pending-mark fill, leaving out
  // the live preview.
  auto marks_drawn = [&] {
    std::vector<std::vector<double>> out;
    for (const auto& id : overlay_items()) {
      if (item_option(id, "-fill") != "#441116") continue;
      std::vector<double> coords;
      for (const auto& v : tk->split_list(call({app->page_canvas().path(), "coords", id})))
        coords.push_back(std::stod(v));
      out.push_back(coords);
    }
    return out;
  };
  // At zoom 1 the 30-pixel margin shifts each page rectangle: (50, 50, 150, 100) is drawn at (80,
  // 80, 180, 130).
  const std::vector<double> first{80, 80, 180, 130}, second{230, 330, 330, 380};
  auto shows = [&](const std::vector<double>& mark) {
    const auto drawn = marks_drawn();
    return std::find(drawn.begin(), drawn.end(), mark) != drawn.end();
  };
  EXPECT_TRUE(shows(first));
  EXPECT_TRUE(shows(second));
  // A new press takes the live preview away; every pending mark stays in view, and a render
  // draws them all again.
  press_at({400, 400});
  ASSERT_NE(app->gesture(), nullptr);
  EXPECT_TRUE(app->gesture()->preview_items().empty());
  EXPECT_TRUE(shows(first) && shows(second));
  app->render();
  EXPECT_TRUE(shows(first) && shows(second));
  app->go_to_page(0);
  app->render();
  // Marks belong to their page: showing page index 0 draws none of them.
  EXPECT_TRUE(marks_drawn().empty());
}

TEST_F(PointerToolsTest, PressOffThePageStartsNoGesture) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->arm("draw");
  // A full first stroke, so that later bytes can be compared with a committed state.
  gesture({100, 100}, {200, 100});
  const std::string after_first = work_bytes();
  // Left of the page: the following drag and release on the page commit nothing.
  generate(app->page_canvas().path(), "<ButtonPress-1>", {{"-x", "10"}, {"-y", "200"}});
  drag_to({300, 300});
  EXPECT_TRUE(overlay_items().empty());
  release_at({300, 300});
  EXPECT_EQ(work_bytes(), after_first);
}

TEST_F(PointerToolsTest, DoubleClickCommitsOneMark) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->arm("check");
  // Two press-and-release pairs at one spot form a double-click.
  for (int i = 0; i < 2; ++i) {
    press_at({100, 100});
    release_at({100, 100});
  }
  auto pdf = app->session().backend().load();
  QPDFPageObjectHelper first(pdf->getAllPages().at(0));
  // The reloaded first page holds one form XObject, so only the first click placed a check.
  EXPECT_EQ(first.getFormXObjects().size(), 1u);
  // The second press went to the double-click handler, which found no text box.
  EXPECT_EQ(app->status_line().cget("-text"),
            "Only text added during this Paperwren session can currently be edited.");
}

TEST_F(PointerToolsTest, ReleaseOffThePageCommitsNothingAndKeepsThePreview) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->arm("highlight");
  const std::string before = work_bytes();
  press_at({100, 100});
  drag_to({200, 200});
  // The window point (5, 5) is off the page, so the release commits nothing, and the preview stays
  // for another try.
  generate(app->page_canvas().path(), "<ButtonRelease-1>", {{"-x", "5"}, {"-y", "5"}});
  EXPECT_EQ(work_bytes(), before);
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(overlay_items().size(), 1u);
}

TEST_F(PointerToolsTest, FailedCommitKeepsThePreviewAndReportsTheError) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->arm("highlight");
  // Overwriting the work copy makes the commit fail while it tries to write the highlight.
  write_bytes(*app->session().work(), "not a PDF any more");
  gesture({100, 100}, {200, 200});
  // The failure reaches the fixture's background error list once. The list is cleared after the
  // check.
  ASSERT_EQ(background_errors.size(), 1u);
  background_errors.clear();
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(overlay_items().size(), 1u);
  EXPECT_EQ(work_bytes(), "not a PDF any more");
  // After the failure the session stays clean, the preview stays, the bytes stay as written and
  // the mode stays armed.
  EXPECT_EQ(app->mode(), "highlight");
}

TEST_F(PointerToolsTest, SelectPressReportsReservedEditing) {
  open_at_zoom({PageSpec{}}, 1.0);
  app->arm("select");
  // A select press only reports on the status line, but the gesture still records its start in
  // page points.
  press_at({100, 100});
  EXPECT_EQ(app->status_line().cget("-text"),
            "Selection/move editing is reserved for the next object-editing pass.");
  ASSERT_NE(app->gesture(), nullptr);
  EXPECT_EQ(app->gesture()->start(), (PagePoint{100, 100}));
}

}  // namespace
}  // namespace paperwren::testing
