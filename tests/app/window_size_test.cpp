// The window at its minimum size: every control of the side panel stays within reach, through
// the X server's own pointer and wheel.
#include <filesystem>

#include "tests/app/app_fixture.hpp"
#include "tests/app/x_input.hpp"

namespace paperwren::testing {
namespace {

class WindowSizeTest : public AppTest {
 protected:
  // Whether the widget lies wholly within the side panel as shown.
  bool within_panel(const tk::Widget& w) {
    const auto side = widget(".main.side");
    const int top = w.winfo("rooty"), bottom = top + w.winfo("height");
    return w.winfo("ismapped") == 1 && top >= side.winfo("rooty") &&
           bottom <= side.winfo("rooty") + side.winfo("height");
  }
  void minimum_size() {
    call({"wm", "geometry", ".", "1180x720+0+0"});
    settle(300);
    ASSERT_EQ(widget(".").winfo("width"), 1180);
    ASSERT_EQ(widget(".").winfo("height"), 720);
  }
};

TEST_F(WindowSizeTest, SidePanelScrollsToEveryControlAtTheMinimumSize) {
  start();
  open_document({text_page("Minimum size")});
  for (const char* mode : {"signature", "textbox", "draw"}) {
    SCOPED_TRACE(mode);
    app->rebuild_properties(mode);
    minimum_size();
    const auto side = widget(".main.side");
    // The panel cannot show everything at once, so it offers its scroll bar.
    EXPECT_EQ(widget(".main.side.vbar").winfo("ismapped"), 1);
    const int x = side.winfo("rootx") + 100, y = side.winfo("rooty") + 100;
    ASSERT_TRUE(xdo({"mousemove", std::to_string(x), std::to_string(y)}));
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(xdo({"click", "4"}));  // wheel up, back to the top
    settle(100);
    EXPECT_TRUE(within_panel(widget(".main.side.heading")));
    // Wheel down until the last button is in view: the tips and both buttons then show.
    for (int i = 0; i < 40 && !within_panel(widget(".main.side.import_signature")); ++i) {
      ASSERT_TRUE(xdo({"click", "5"}));
      settle(20);
    }
    EXPECT_TRUE(within_panel(widget(".main.side.import_signature")));
    EXPECT_TRUE(within_panel(widget(".main.side.fill_forms")));
    EXPECT_TRUE(within_panel(widget(".main.side.tips")));
  }

  // Both buttons answer a real click where they are shown.
  for (const char* name : {"fill_forms", "import_signature"}) {
    SCOPED_TRACE(name);
    const auto button = widget(std::string(".main.side.") + name);
    ASSERT_TRUE(within_panel(button));
    dialogs->shown.clear();
    dialogs->file_requests.clear();
    ASSERT_TRUE(
        xdo({"mousemove", std::to_string(button.winfo("rootx") + 20),
             std::to_string(button.winfo("rooty") + button.winfo("height") / 2), "click", "1"}));
    settle(100);
    if (std::string(name) == "fill_forms") {
      ASSERT_EQ(dialogs->shown.size(), 1u);
      EXPECT_EQ(dialogs->shown[0].first, "Forms");
    } else {
      EXPECT_EQ(dialogs->file_requests.size(), 1u);
    }
  }
}

TEST_F(WindowSizeTest, ATallWindowShowsThePanelWithoutAScrollBar) {
  start();
  settle(200);
  EXPECT_EQ(widget(".main.side.vbar").winfo("ismapped"), 0);
  EXPECT_TRUE(within_panel(widget(".main.side.import_signature")));
  EXPECT_TRUE(within_panel(widget(".main.side.tips")));
}

// A picture of the window at its minimum size, for people to look at.
TEST_F(WindowSizeTest, ScreenshotAtTheMinimumSize) {
  start();
  open_document({text_page("Quarterly report"), text_page("Second page")});
  app->rebuild_properties("signature");
  minimum_size();
  call({"raise", "."});
  settle(300);
  save_screenshot("minimum_size.png");

  // And with the side panel scrolled to its end.
  const auto tips = widget(".main.side.tips");
  for (int i = 0; i < 20; ++i) {
    generate(".main.side.tips", "<MouseWheel>",
             {{"-delta", "-120"},
              {"-rootx", std::to_string(tips.winfo("rootx") + 20)},
              {"-rooty", std::to_string(tips.winfo("rooty") + 10)}});
  }
  settle(100);
  EXPECT_TRUE(within_panel(widget(".main.side.import_signature")));
  save_screenshot("minimum_size_side_panel_scrolled.png");
}

}  // namespace
}  // namespace paperwren::testing
