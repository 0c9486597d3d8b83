/*
 * Checks the toolbar against the TOOLBAR table of icon, caption and tool mode: button order, sizes
 * and colours, and that the window's tool_buttons map files each tool button under exactly the
 * mode the table gives it. Other tests cover the tool table's lookup by mode, wrapping into two
 * rows at 1450 pixels and one row at 2200, the hover and selected looks, a press on any part of a
 * button, and the hint's delay and placement under real X pointer moves. The button helper finds a
 * button by the text of its ".caption" child.
 */
#include <algorithm>
#include <set>

#include "app/look.hpp"
#include "app/toolbar_table.hpp"
#include "app/tools/tool.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/x_input.hpp"

namespace paperwren::testing {
namespace {

class ToolbarTest : public AppTest {
 protected:
  // The button of the command named `caption`, wherever the table puts it.
  tk::Widget button(const std::string& caption) {
    for (const auto& b : app->toolbar().children()) {
      if (widget(b.path() + ".caption").cget("-text") == caption) return b;
    }
    ADD_FAILURE() << "no button " << caption;
    // On a miss the failure is recorded and the toolbar itself is returned, so the caller gets a
    // usable widget and its later checks fail instead of crashing.
    return app->toolbar();
  }
};

// A null mode marks a button that runs a command and carries no tool.
struct Expected {
  const char* icon;
  const char* caption;
  const char* mode;
};

// The toolbar as the user sees it, left to right.
const Expected TOOLBAR[] = {
    {"\U0001F4C2", "Open", nullptr},      {"\u25A3", "Save", nullptr},
    {"\u25A4", "Save As", nullptr},       {"\u2196", "Select", "select"},
    {"\u21B6", "Undo", nullptr},          {"\u21B7", "Redo", nullptr},
    {"T", "Text Box", "textbox"},         {"\u270E", "Draw", "draw"},
    {"\u25B0", "Highlight", "highlight"}, {"\u3030", "Signature", "signature"},
    {"\u2611", "Checkbox", "check"},      {"\u25A7", "Form Fields", nullptr},
    {"\u25A0", "Redact", "redactmark"},   {"\u25A3", "Apply Redactions", nullptr},
    {"\u2212", "Zoom Out", nullptr},      {"100", "100%", nullptr},
    {"\uFF0B", "Zoom In", nullptr},       {"\u2194", "Fit Width", nullptr},
    {"\u25A1", "Fit Page", nullptr},      {"\u21BA", "Rotate Left", nullptr},
    {"\u21BB", "Rotate Right", nullptr},  {"\u25C7", "Sanitize", nullptr},
    {"\u25A3", "Protect", nullptr},       {"\u25A5", "Delete Page", nullptr},
};

TEST_F(ToolbarTest, ButtonsShowTheTableInOrder) {
  start();
  const auto buttons = app->toolbar().children();
  ASSERT_EQ(buttons.size(), std::size(TOOLBAR));
  std::map<std::string, std::string> modes;
  for (size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(TOOLBAR[i].caption);
    const auto& b = buttons[i];
    const std::string caption = TOOLBAR[i].caption;
    // Only the Text Box and Redact icons use the accent colour; every other icon is drawn in the
    // light text colour.
    const bool accent = caption == "Text Box" || caption == "Redact";
    // Apply Redactions is the one wider button, 106 pixels against 86 for all others.
    EXPECT_EQ(b.winfo("width"), caption == "Apply Redactions" ? 106 : 86);
    EXPECT_EQ(b.winfo("height"), 66);
    EXPECT_EQ(b.cget("-bg"), "#111922");
    const auto icon = widget(b.path() + ".icon");
    const auto label = widget(b.path() + ".caption");
    EXPECT_EQ(icon.cget("-text"), TOOLBAR[i].icon);
    EXPECT_EQ(icon.cget("-fg"), accent ? look::ACCENT : "#f4f7f9");
    EXPECT_EQ(label.cget("-text"), caption);
    EXPECT_EQ(label.cget("-fg"), "#eef2f5");
    // Collected per mode, so comparing with tool_buttons below proves each tool button is filed
    // under its own mode and no extra mode is present.
    if (TOOLBAR[i].mode) modes[TOOLBAR[i].mode] = b.path();
  }
  std::map<std::string, std::string> filed;
  for (const auto& [mode, button] : app->tool_buttons()) filed[mode] = button->frame.path();
  EXPECT_EQ(filed, modes);
}

// The rows that carry a tool are the window's table of tools, one per mode.
TEST(ToolTableTest, EveryToolIsFoundByItsMode) {
  std::set<std::string> modes;
  for (const auto& e : toolbar_entries()) {
    if (!e.tool) continue;
    // find_tool must return the very same tool pointer, not just one with the same mode.
    EXPECT_EQ(find_tool(e.tool->mode()), e.tool);
    // insert reports false for a mode already seen, so a duplicate fails and names that mode.
    EXPECT_TRUE(modes.insert(e.tool->mode()).second) << e.tool->mode();
  }
  EXPECT_EQ(modes, (std::set<std::string>{"select", "textbox", "draw", "highlight", "signature",
                                          "check", "redactmark"}));
  // Unknown and empty modes give nullptr rather than some default tool.
  EXPECT_EQ(find_tool("whiteout"), nullptr);
  EXPECT_EQ(find_tool(""), nullptr);
}

TEST_F(ToolbarTest, NarrowWindowWrapsTheToolbarAndWideOneDoesNot) {
  start();
  const auto buttons = app->toolbar().children();
  // At 1450 pixels wide the buttons take two rows of 72 pixels, 144 in all.
  EXPECT_EQ(app->toolbar().winfo("height"), 144);
  // The first button of the second row starts at its left edge.
  const auto second_row =
      std::find_if(buttons.begin(), buttons.end(), [](const auto& b) { return b.winfo("y") > 3; });
  ASSERT_NE(second_row, buttons.end());
  EXPECT_EQ(second_row->winfo("y"), 75);
  EXPECT_EQ(second_row->winfo("x"), 1);
  // Wrapping keeps every button inside the 1450-pixel window.
  for (const auto& b : buttons) EXPECT_LE(b.winfo("x") + b.winfo("width"), 1450);

  call({"wm", "geometry", ".", "2200x900"});
  settle(50);
  EXPECT_EQ(app->toolbar().winfo("height"), 72);
  // At 2200 pixels one 72-pixel row holds all buttons, the last one at x 2045 and y 3.
  EXPECT_EQ(buttons.back().winfo("x"), 2132 - 87);
  EXPECT_EQ(buttons.back().winfo("y"), 3);
}

TEST_F(ToolbarTest, HoverAndSelectedLooks) {
  start();
  ToolButton& b = *app->tool_button("draw");
  // Backgrounds of the frame, icon and label, plus the ring thickness that marks selection.
  auto looks = [&] {
    return std::vector<std::string>{b.frame.cget("-bg"), b.icon.cget("-bg"), b.label.cget("-bg"),
                                    b.frame.cget("-highlightthickness")};
  };
  b.set_hover(true);
  EXPECT_EQ(looks(), (std::vector<std::string>{"#202b35", "#202b35", "#202b35", "0"}));
  b.selected(true);
  EXPECT_EQ(looks(), (std::vector<std::string>{"#35131a", "#35131a", "#35131a", "2"}));
  EXPECT_EQ(b.frame.cget("-highlightbackground"), look::ACCENT);
  // Leaving a selected button gives the normal background but keeps the ring.
  b.set_hover(false);
  EXPECT_EQ(looks(), (std::vector<std::string>{"#111922", "#111922", "#111922", "2"}));
  // Deselected, the ring thickness goes back to 0.
  b.selected(false);
  EXPECT_EQ(looks(), (std::vector<std::string>{"#111922", "#111922", "#111922", "0"}));
}

TEST_F(ToolbarTest, PressOnAnyPartRunsTheCommand) {
  start();
  open_document({PageSpec{}});
  const auto hundred = button("100%");
  for (const std::string& part :
       {hundred.path(), hundred.path() + ".icon", hundred.path() + ".caption"}) {
    SCOPED_TRACE(part);
    // Zoom is reset to 2.0 for each part, so reaching 1.0 proves this very part ran the 100%
    // command.
    app->_set_zoom(2.0);
    // The press lands at 5,5 inside the part, and the check expects the whole button's command to
    // run.
    generate(part, "<ButtonPress-1>", {{"-x", "5"}, {"-y", "5"}});
    EXPECT_DOUBLE_EQ(app->zoom(), 1.0);
    EXPECT_EQ(app->zoom_label().cget("-text"), "100%");
  }
}

// Drives the real window with pointer events from the X server: hints appear after resting
// 450 ms, not before, below the part under the pointer, and go when the pointer leaves.
TEST_F(ToolbarTest, HintFollowsThePointerWithItsDelay) {
  start();
  open_document({PageSpec{}});
  settle(200);
  const auto save_as = button("Save As");
  const auto caption = widget(save_as.path() + ".caption");
  const int x = caption.winfo("rootx") + 3;
  const int y = caption.winfo("rooty") + 3;
  auto hint = [&]() -> std::optional<tk::Widget> {
    std::optional<tk::Widget> found;
    for (const auto& path : descendants(save_as.path())) {
      if (!path.ends_with(".tooltip")) continue;
      // More than one tooltip below the button is itself a failure.
      EXPECT_FALSE(found) << "a second hint: " << path;
      found = widget(path);
    }
    return found;
  };
  // The pointer first rests at 5,5, off the button, so moving onto the caption is a fresh entry.
  ASSERT_TRUE(xdo({"mousemove", "5", "5"}));
  settle(100);
  ASSERT_TRUE(xdo({"mousemove", std::to_string(x), std::to_string(y)}));
  settle(250);
  // 250 ms after entry is short of the 450 ms delay, so no hint yet.
  EXPECT_FALSE(hint());
  settle(350);
  // 250 + 350 = 600 ms after entry, past the delay, so the hint is up.
  auto tip = hint();
  ASSERT_TRUE(tip);
  EXPECT_EQ(widget(tip->path() + ".text").cget("-text"), "Save As");
  // One hint for the whole button, below the button (the pointer came straight onto its caption).
  EXPECT_EQ(tip->winfo("rootx"), save_as.winfo("rootx") + 8);
  EXPECT_EQ(tip->winfo("rooty"), save_as.winfo("rooty") + save_as.winfo("height") + 4);
  // Moving across the button's parts keeps that one hint.
  const auto icon = widget(save_as.path() + ".icon");
  ASSERT_TRUE(xdo({"mousemove", std::to_string(icon.winfo("rootx") + 3),
                   std::to_string(icon.winfo("rooty") + 3)}));
  // Waiting past the full delay again still finds exactly one hint, so crossing from caption to
  // icon did not start a second one.
  settle(ToolTip::DELAY_MS + 150);
  EXPECT_TRUE(hint());
  // Hovering lit the button up through the same events.
  EXPECT_EQ(save_as.cget("-bg"), "#202b35");

  // Back off the button, the hint must be gone and the normal background restored within 50 ms.
  ASSERT_TRUE(xdo({"mousemove", "5", "5"}));
  settle(50);
  EXPECT_FALSE(hint());
  EXPECT_EQ(save_as.cget("-bg"), "#111922");
}

TEST_F(ToolbarTest, EmptyHintNeverOpensAWindow) {
  start();
  ToolTip tip(widget(".statusbar.fit"), "");
  // _enter is called directly, as a pointer entry would.
  tip._enter();
  settle(ToolTip::DELAY_MS + 100);
  // With empty text no tip window is made, and the status bar's Fit button gains no child.
  EXPECT_FALSE(tip.tip);
  EXPECT_TRUE(widget(".statusbar.fit").children().empty());
}

}  // namespace
}  // namespace paperwren::testing
