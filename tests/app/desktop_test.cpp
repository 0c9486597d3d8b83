// The window among other windows, under real X input on a display of the test's own, both on a
// bare display and under a standard window manager started for the test: a close request never
// leaves a dialog waiting or a question unanswered, keys typed for a dialog reach it wherever the
// user clicked or the pointer went, and dialogs open over the window at every density.
#include <chrono>
#include <cmath>
#include <functional>

#include "app/look.hpp"
#include "app/tools/dialog_grab.hpp"
#include "app/tools/form_dialog.hpp"
#include "app/tools/signature_pad.hpp"
#include "app/ui_scale.hpp"
#include "platform/tk/screen.hpp"
#include "tests/app/close_request.hpp"
#include "tests/app/display_fixture.hpp"

namespace paperwren::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The window on a display of its own, of the size `screen()` gives, with a window manager when
// the parameter says so; the toolkit's own question boxes, prompts and file dialogs, the other
// dialogs answer from the script.
class DesktopTest : public DisplayTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool managed() const override { return GetParam(); }
  RealKinds real_dialogs() const override {
    return {.open_file = true, .save_file = true, .questions = true, .prompts = true};
  }

  // Steps half a second apart, with time for a window manager to answer.
  bool run_steps(std::vector<std::function<void()>> steps, std::chrono::milliseconds gap = 500ms) {
    return AppTest::run_steps(std::move(steps), gap, 40s);
  }

  // The close request of the window's close box: the window manager's, or sent as it sends it.
  void close_main_window() {
    const std::string client = client_window(call({"winfo", "id", "."}));
    if (managed()) {
      ASSERT_TRUE(ask_window_manager_to_close(client));
    } else {
      ASSERT_TRUE(request_close(client));
    }
  }

  // A real click where the pointer may rest already: it is moved off by a pixel first (see
  // move_to).
  static bool click(ScreenPoint p) {
    xdo({"mousemove", std::to_string(p.x + 1), std::to_string(p.y + 1)});
    return real_click(p);
  }
  static bool type(const std::string& text) { return testing::type(text, 50); }

  // How far the middle of toplevel `win` lies from the middle of the main window.
  std::pair<int, int> off_centre(const std::string& win) {
    const tk::Widget w = widget(win), main = app->root();
    return {
        w.winfo("rootx") + w.winfo("width") / 2 - (main.winfo("rootx") + main.winfo("width") / 2),
        w.winfo("rooty") + w.winfo("height") / 2 -
            (main.winfo("rooty") + main.winfo("height") / 2)};
  }
};

std::string under(bool managed) { return managed ? "UnderAWindowManager" : "OnABareDisplay"; }

// --- Closing while a dialog waits --------------------------------------------------------------

using CloseTest = DesktopTest;

// "Delete this page?" stays up when the close comes, and its answer counts; then the close goes
// on with the usual question about the unsaved edit, and Yes ends the window and its session.
TEST_P(CloseTest, AQuestionOpenWhenTheCloseCameIsAnsweredFirst) {
  open_at_zoom({text_page("One"), text_page("Two")}, 1.0);
  place_text("edited", 100, 100, 150, 30, 14);
  const fs::path session = app->session().session_dir();
  std::string box, still_there, second;
  bool pending = false;
  int pages = 0;
  ASSERT_TRUE(run_steps({
      [&] { click(screen_center(toolbar_button("Delete Page"))); },
      [&] {
        box = window_titled("Delete");
        close_main_window();
      },
      [&] {
        still_there = window_titled("Delete");
        pending = app->close_pending();
        if (!box.empty()) click(screen_center(widget(box + ".no")));
      },
      [&] {
        pages = app->session().backend().page_count();
        second = window_titled("Unsaved Changes");
        if (!second.empty()) click(screen_center(widget(second + ".yes")));
      },
      [] {},
  }));
  EXPECT_FALSE(box.empty()) << "the question did not open";
  EXPECT_EQ(still_there, box) << "the question vanished unanswered";
  EXPECT_TRUE(pending);
  EXPECT_FALSE(second.empty()) << "no question about the unsaved edit after the first was answered";
  EXPECT_FALSE(tk->root_exists()) << "the window did not close";
  EXPECT_FALSE(fs::exists(session)) << "the session directory stayed";
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[0].first, "Delete");
  EXPECT_EQ(dialogs->shown[1].first, "Unsaved Changes");
  EXPECT_EQ(pages, 2) << "No to the first question kept the page";
}

// The Save As dialog is closed first, as if cancelled; nothing is written and the usual question
// follows. No keeps the window, which then works as before.
TEST_P(CloseTest, TheFileDialogIsClosedFirstThenTheUsualQuestion) {
  open_at_zoom({text_page("One")}, 1.0);
  place_text("edited", 100, 100, 150, 30, 14);
  std::string chooser, question;
  bool chooser_gone = false;
  ASSERT_TRUE(run_steps({
      [&] { click(screen_center(toolbar_button("Save As"))); },
      [&] {
        chooser = window_titled("Save As");
        close_main_window();
      },
      [&] {
        chooser_gone = window_titled("Save As").empty();
        question = window_titled("Unsaved Changes");
        if (!question.empty()) click(screen_center(widget(question + ".no")));
      },
      [] {},
  }));
  EXPECT_FALSE(chooser.empty()) << "the file dialog did not open";
  EXPECT_TRUE(chooser_gone);
  EXPECT_FALSE(question.empty()) << "the usual question did not follow";
  ASSERT_TRUE(tk->root_exists());
  EXPECT_FALSE(app->close_pending());
  EXPECT_TRUE(app->session().dirty()) << "nothing was saved";
  EXPECT_EQ(call({"grab", "current"}), "");
  app->zoom_in();
  EXPECT_NE(app->zoom(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Desktop, CloseTest, ::testing::Bool(),
                         [](const auto& info) { return under(info.param); });

// --- Keys while a dialog is up -----------------------------------------------------------------

using FocusTest = DesktopTest;

// Typing goes on in the dialog after a click on the main window (a window manager then gives the
// main window the focus) or after the pointer went in and out of the dialog (on a bare display,
// where the pointer carries the focus and the toolkit drops it as the pointer leaves), and Escape
// still closes it.
TEST_P(FocusTest, KeysReachTheDialogAfterAClickOnTheMainWindowOrThePointerLeavingIt) {
  open_at_zoom({text_page("One")}, 1.0);
  struct Case {
    const char* title;
    std::function<void()> open;
    const char* field;  // under the dialog's window
    bool text;          // a text widget, else an entry
  };
  const std::vector<Case> cases = {
      {"Protect PDF", [&] { click(screen_center(toolbar_button("Protect"))); }, ".entry", false},
      {"Add Text",
       [&] {
         draw_text_box({300, 500}, {500, 560});
       },
       ".body", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    app->arm("select");
    std::string win, typed, focus;
    ASSERT_TRUE(run_steps({
        [&] { c.open(); },
        [&] {
          win = window_titled(c.title);
          type("ab");
        },
        [&] {
          if (win.empty()) return;
          // Into the dialog and out again onto the main window; a window manager gives the
          // main window the focus for a click there.
          const ScreenPoint inside = screen_center(widget(win));
          const ScreenPoint outside = screen_center(app->status_line());
          move_to({inside.x + 3, inside.y + 3});
          move_to({outside.x + 3, outside.y + 3});
          if (managed()) click(outside);
          move_to({7, 7});
        },
        [&] { type("cd"); },
        [&] {
          if (win.empty()) return;
          focus = call({"focus"});
          const std::string field = win + c.field;
          typed = c.text ? call({field, "get", "1.0", "end-1c"}) : call({field, "get"});
          key("Escape");
        },
        [] {},
    }));
    EXPECT_FALSE(win.empty()) << "did not open";
    EXPECT_EQ(typed, "abcd");
    EXPECT_EQ(focus, win + c.field);
    EXPECT_EQ(window_titled(c.title), "") << "Escape did not close it";
    EXPECT_EQ(call({"grab", "current"}), "");
  }
  EXPECT_EQ(dialogs->prompts.size(), 1u) << "Escape cancelled the password prompt";
  EXPECT_TRUE(app->undo_stack().size() == 0) << "nothing was added";
}

// Dialogs open centred over the main window, the toolkit's prompts as well as the window's own.
TEST_P(FocusTest, DialogsOpenCentredOverTheMainWindow) {
  FormSpec spec;
  spec.fields = {text_field("city", 0, {100, 500, 300, 520}, "")};
  show_form(spec);
  struct Case {
    const char* title;
    std::function<void()> open;
  };
  const std::vector<Case> cases = {
      {"Protect PDF", [&] { click(screen_center(toolbar_button("Protect"))); }},
      {"Fill PDF Field",
       [&] {
         click(on_page({200, 282}));
       }},
      {"Paperwren \u2022 Fill Form", [&] { click(screen_center(toolbar_button("Form Fields"))); }},
      {"Draw Signature", [&] { click(screen_center(toolbar_button("Signature"))); }},
  };
  // A window manager's title bar moves the client down by its height.
  const int tolerance = managed() ? 40 : 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    app->arm("select");
    std::string win;
    std::pair<int, int> off{9999, 9999};
    ASSERT_TRUE(run_steps({
        [&] { c.open(); },
        [&] {
          win = window_titled(c.title);
          if (!win.empty()) off = off_centre(win);
          key("Escape");
        },
    }));
    EXPECT_FALSE(win.empty()) << "did not open";
    EXPECT_LE(std::abs(off.first), tolerance);
    EXPECT_LE(std::abs(off.second), tolerance);
  }
}

// The password prompt's controls, left to right: the entry, OK, Cancel. Tab walks them in that
// order, and Escape cancels from each.
TEST_P(FocusTest, ThePromptTabsInReadingOrderAndEscapeCancelsFromEveryControl) {
  open_at_zoom({text_page("One")}, 1.0);
  const std::string prompt = ".paperwren_prompt";
  std::vector<std::string> focused;
  int ok_x = -1, cancel_x = -1;
  for (int tabs = 0; tabs < 3; ++tabs) {
    SCOPED_TRACE(tabs);
    std::string win;
    ASSERT_TRUE(run_steps({
        [&] { click(screen_center(toolbar_button("Protect"))); },
        [&] {
          win = window_titled("Protect PDF");
          for (int i = 0; i < tabs; ++i) key("Tab");
        },
        [&] {
          focused.push_back(call({"focus"}));
          if (!win.empty()) {
            ok_x = widget(win + ".buttons.ok").winfo("rootx");
            cancel_x = widget(win + ".buttons.cancel").winfo("rootx");
          }
          key("Escape");
        },
        [] {},
    }));
    EXPECT_EQ(win, prompt);
    EXPECT_EQ(window_titled("Protect PDF"), "") << "Escape did not cancel";
  }
  EXPECT_EQ(focused, (std::vector<std::string>{prompt + ".entry", prompt + ".buttons.ok",
                                               prompt + ".buttons.cancel"}));
  EXPECT_LT(ok_x, cancel_x) << "OK reads before Cancel";
  EXPECT_EQ(dialogs->prompts.size(), 3u) << "each Escape ended Protect at its first question";
}

INSTANTIATE_TEST_SUITE_P(Desktop, FocusTest, ::testing::Bool(),
                         [](const auto& info) { return under(info.param); });

// --- Density and screen size -------------------------------------------------------------------

// A 192-dpi screen: Tk scales its fonts by 2.67 points per pixel... every pixel size follows.
class DensityTest : public DesktopTest {
 protected:
  std::string screen() const override { return "3000x1900x24"; }
};

TEST_P(DensityTest, EveryPixelSizeGrowsWithTheFontsAt192Dpi) {
  call({"tk", "scaling", "2.67"});
  open_at_zoom({PageSpec{}, PageSpec{}}, 1.0);
  ASSERT_EQ(ui_scale(*tk), 2.0);
  settle(300);

  // The quick tips wrap at the panel's width, less its margins.
  const tk::Widget side = widget(".main.side"), tips = widget(".main.side.tips");
  EXPECT_EQ(side.winfo("width"), 640);
  EXPECT_EQ(tips.cget("-wraplength"), "584");
  EXPECT_GT(tips.winfo("reqwidth"), 480);
  // The header logo, 1200 x 400 in its file, fits twice the 96-dpi box.
  const std::string logo = widget(".header.logo.image").cget("-image");
  EXPECT_EQ(call({"image", "width", logo}), "408");
  EXPECT_EQ(call({"image", "height", logo}), "136");
  // A US Letter thumbnail at twice 0.18.
  ASSERT_FALSE(app->thumbnails().empty());
  EXPECT_EQ(app->thumbnails()[0]->width(), 221);
  const auto first = tk->split_list(call({app->thumbnail_canvas().path(), "bbox", "p0"}));
  ASSERT_EQ(first.size(), 4u);
  EXPECT_LT(std::stoi(first[2]), app->thumbnail_canvas().winfo("width")) << "inside the strip";
  // Scroll bars as thick as twice the toolkit's 11 pixels.
  EXPECT_GE(widget(".main.page.vbar").winfo("width"), 22);
  EXPECT_GE(widget(".main.page.hbar").winfo("height"), 22);

  // The signature pad: twice the drawing area, centred over the window; a stroke across most of
  // it gives the signature a stroke across the same share of the pad at any density.
  std::string pad;
  int canvas_w = 0, canvas_h = 0;
  std::pair<int, int> off{9999, 9999};
  ASSERT_TRUE(run_steps({
      [&] { click(screen_center(toolbar_button("Signature"))); },
      [&] {
        pad = window_titled("Draw Signature");
        if (pad.empty()) return;
        off = off_centre(pad);
        const tk::Widget c = widget(pad + ".c");
        canvas_w = c.winfo("width");
        canvas_h = c.winfo("height");
        const int y = c.winfo("rooty") + canvas_h / 2;
        real_drag({c.winfo("rootx") + canvas_w / 10, y}, {c.winfo("rootx") + canvas_w * 9 / 10, y});
      },
      [&] {
        if (!pad.empty()) click(screen_center(widget(pad + ".buttons.use")));
      },
      [] {},
  }));
  ASSERT_FALSE(pad.empty());
  EXPECT_GE(canvas_w, 1440);
  EXPECT_GE(canvas_h, 440);
  EXPECT_LE(std::abs(off.first), managed() ? 40 : 4);
  EXPECT_LE(std::abs(off.second), managed() ? 40 : 4);
  ASSERT_TRUE(app->signature().has_value()) << "the drawn signature was not taken";
  EXPECT_NEAR(app->signature()->width(), 0.8 * SIGNATURE_PAD_WIDTH, 20);
}

INSTANTIATE_TEST_SUITE_P(Desktop, DensityTest, ::testing::Bool(),
                         [](const auto& info) { return under(info.param); });

// A 1366 x 768 laptop screen, with a 40-pixel panel along its bottom where a window manager
// keeps windows clear of it.
class SmallScreenTest : public DesktopTest {
 protected:
  std::string screen() const override { return "1366x768x24"; }
};

TEST_P(SmallScreenTest, TheStatusBarStaysInViewAndTheLeastSizeWithinTheWorkArea) {
  std::unique_ptr<BottomPanel> panel;
  if (managed()) {
    panel = std::make_unique<BottomPanel>(40);
    ASSERT_TRUE(panel->ready());
    const auto until = Clock::now() + 5s;
    while (tk::work_area(*tk).height != 728 && Clock::now() < until) tk->pump(50ms);
    ASSERT_EQ(tk::work_area(*tk).height, 728)
        << "the window manager did not keep clear of the panel";
  }
  start();
  settle(800);
  const tk::ScreenArea area = tk::work_area(*tk);
  const auto in_view = [&] {
    const tk::Widget bar = widget(".statusbar");
    const int top = bar.winfo("rooty"), bottom = top + bar.winfo("height");
    EXPECT_EQ(bar.winfo("ismapped"), 1);
    EXPECT_GE(top, area.y);
    EXPECT_LE(bottom, area.y + area.height) << "the status bar is cut off";
    EXPECT_EQ(bar.winfo("height"), 34);
  };
  const auto least = tk->split_list(call({"wm", "minsize", "."}));
  const tk::FrameExtents frame = tk::frame_extents(*tk, ".");
  if (managed()) {
    EXPECT_GT(frame.top, 0) << "the window manager's frame is known";
  }
  EXPECT_LE(std::stoi(least.at(0)), area.width - frame.left - frame.right);
  EXPECT_LE(std::stoi(least.at(1)), area.height - frame.top - frame.bottom);
  {
    SCOPED_TRACE("as it opened");
    in_view();
  }
  if (managed()) {
    call({"wm", "attributes", ".", "-zoomed", "1"});
    settle(800);
    SCOPED_TRACE("maximised");
    EXPECT_EQ(call({"wm", "attributes", ".", "-zoomed"}), "1");
    in_view();
  }
}

INSTANTIATE_TEST_SUITE_P(Desktop, SmallScreenTest, ::testing::Bool(),
                         [](const auto& info) { return under(info.param); });

}  // namespace
}  // namespace paperwren::testing
