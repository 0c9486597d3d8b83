// Modal dialogs under real pointer input: each holds the input grab however it was opened, also
// while the press that opened it is still held, and the main window takes no input meanwhile.
#include <chrono>
#include <functional>

#include "app/tools/dialog_grab.hpp"
#include "tests/app/display_fixture.hpp"

namespace paperwren::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What was seen of one dialog while the pointer was held and after it went up.
struct Seen {
  bool opened = false;
  bool grabbed_while_held = false;
  bool grabbed_after = false;
  bool closed = false;
};

// Scripted answers everywhere but the one-line prompt and the question box, which are the
// toolkit's real ones.
class ModalityTest : public DisplayTest {
 protected:
  RealKinds real_dialogs() const override { return {.questions = true, .prompts = true}; }

  void TearDown() override {
    reap(holder_);
    DisplayTest::TearDown();
  }

  // A form document with a text field at page points (100..300, 272..292), shown at zoom 1.
  void open_form() {
    FormSpec spec;
    spec.fields = {text_field("city", 0, {100, 500, 300, 520}, "(Oslo)")};
    show_form(spec);
  }

  // Starts the real input that opens the dialog (`opening`, run on the display by xdotool),
  // then watches: while the press is held and after it went up the dialog must hold the grab,
  // and a real click on the main window's "Zoom Out" must do nothing. Then `close` ends it.
  Seen watch(const std::vector<std::string>& opening, const std::string& title,
             const std::function<void(const std::string&)>& close) {
    Seen seen;
    const double zoom = app->zoom();
    const auto began = Clock::now();
    holder_ = xdo_async(opening);
    bool clicked = false;
    Clock::time_point clicked_at;
    tk::Timer timer;
    std::function<void()> look = [&] {
      const std::string win = dialog(title);
      const auto elapsed = Clock::now() - began;
      if (!win.empty()) {
        seen.opened = true;
        const bool grabbed = call({"grab", "current"}) == win;
        if (elapsed < 1200ms && app->tk().pointer_buttons_held()) {
          seen.grabbed_while_held = seen.grabbed_while_held || grabbed;
        } else if (elapsed > 2s && !clicked) {
          seen.grabbed_after = grabbed;
          real_click(screen_center(toolbar_button("Zoom Out")));
          clicked = true;
          clicked_at = Clock::now();
        } else if (clicked && Clock::now() - clicked_at > 700ms) {
          close(win);
          seen.closed = true;
          return;
        }
      } else if (elapsed > 8s) {
        return;
      }
      timer = tk->after(40, look);
    };
    timer = tk->after(40, look);
    const auto end = Clock::now() + 15s;
    while (!seen.closed && Clock::now() < end) tk->pump(50ms);
    settle(200);
    EXPECT_EQ(app->zoom(), zoom) << "the main window took a click while " << title << " was open";
    return seen;
  }

  std::vector<std::string> hold_on(ScreenPoint p) {
    return {"mousemove",
            "--sync",
            std::to_string(p.x),
            std::to_string(p.y),
            "mousedown",
            "1",
            "sleep",
            "1.4",
            "mouseup",
            "1"};
  }

  void expect_modal(const Seen& seen, bool held = true) {
    EXPECT_TRUE(seen.opened);
    if (held) {
      EXPECT_TRUE(seen.grabbed_while_held) << "no grab while the press was held";
    }
    EXPECT_TRUE(seen.grabbed_after) << "no grab after the press went up";
    EXPECT_TRUE(seen.closed);
  }

  pid_t holder_ = -1;
};

const auto destroy_window = [](tk::Interp& tk) {
  return [&tk](const std::string& win) { tk.call({"destroy", win}); };
};

TEST_F(ModalityTest, ProtectPromptFromAHeldToolbarPress) {
  open_form();
  const Seen seen = watch(hold_on(screen_center(toolbar_button("Protect"))), "Protect PDF",
                          [&](const std::string& win) {
                            call({win + ".buttons.cancel", "invoke"});
                          });
  expect_modal(seen);
  EXPECT_EQ(dialogs->prompts.size(), 1u) << "cancelled: no second prompt";
  EXPECT_TRUE(dialogs->file_requests.empty());
}

TEST_F(ModalityTest, FillFieldPromptFromAHeldPressOnTheFieldAndASecondClickIsQuiet) {
  open_form();
  const ScreenPoint field = on_page({200, 282});
  bool second_click = false;
  const Seen seen = watch(hold_on(field), "Fill PDF Field", [&](const std::string& win) {
    // Another click on the field while the prompt is open opens nothing and reports nothing.
    real_click(field);
    tk->pump(300ms);
    second_click = true;
    call({win + ".buttons.cancel", "invoke"});
  });
  expect_modal(seen);
  EXPECT_TRUE(second_click);
  EXPECT_EQ(dialogs->prompts.size(), 1u);
  EXPECT_TRUE(app->undo_stack().empty());
}

TEST_F(ModalityTest, QuestionBoxFromAHeldToolbarPress) {
  open_form();
  const std::string before = work_bytes();
  const Seen seen = watch(hold_on(screen_center(toolbar_button("Sanitize"))), "Sanitize PDF",
                          [&](const std::string&) {
                            call({"set", "::tk::Priv(button)", "no"});
                          });
  expect_modal(seen);
  EXPECT_EQ(work_bytes(), before);
}

TEST_F(ModalityTest, FillFormDialogFromAHeldToolbarPress) {
  open_form();
  const Seen seen = watch(hold_on(screen_center(toolbar_button("Form Fields"))),
                          "Paperwren \u2022 Fill Form", destroy_window(*tk));
  expect_modal(seen);
}

TEST_F(ModalityTest, SignaturePadFromAHeldToolbarPress) {
  open_form();
  const Seen seen = watch(hold_on(screen_center(toolbar_button("Signature"))), "Draw Signature",
                          destroy_window(*tk));
  expect_modal(seen);
  EXPECT_FALSE(app->signature().has_value());
}

TEST_F(ModalityTest, EditTextDialogFromAHeldDoubleClick) {
  open_form();
  place_text("note", 100, 400, 150, 30, 14);
  const ScreenPoint box = on_page({150, 410});
  const Seen seen = watch({"mousemove", "--sync", std::to_string(box.x), std::to_string(box.y),
                           "click", "1", "mousedown", "1", "sleep", "1.4", "mouseup", "1"},
                          "Edit Paperwren Text", destroy_window(*tk));
  expect_modal(seen);
}

TEST_F(ModalityTest, AddTextDialogAfterARealDrag) {
  open_form();
  app->arm("textbox");
  const ScreenPoint from = on_page({100, 400}), to = on_page({300, 460});
  const Seen seen = watch(
      {"mousemove", "--sync", std::to_string(from.x), std::to_string(from.y), "mousedown", "1",
       "mousemove", "--sync", std::to_string(to.x), std::to_string(to.y), "mouseup", "1"},
      "Add Text", destroy_window(*tk));
  expect_modal(seen, false);
  EXPECT_TRUE(app->undo_stack().empty());
}

// A dialog that the display never shows cannot hold the grab: it closes at once.
TEST_F(ModalityTest, ADialogThatCannotHoldTheGrabCloses) {
  start();
  tk::Widget hidden = app->root().child("toplevel", "hidden");
  call({"wm", "withdraw", hidden.path()});
  EXPECT_FALSE(take_grab(hidden, 300ms));
  EXPECT_FALSE(hidden.exists());
  EXPECT_EQ(call({"grab", "current"}), "");
}

}  // namespace
}  // namespace paperwren::testing
