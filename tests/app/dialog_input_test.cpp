// The main window and its dialogs under real pointer and key input on a display of the test's
// own: keys typed in a dialog never reach the document, every text dialog can be left without a
// change, focus and Tab follow the fields, hints never pile up, and a tool that ends itself says
// so.
#include <chrono>
#include <functional>

#include "app/tool_tip.hpp"
#include "app/tools/form_dialog.hpp"
#include "tests/app/display_fixture.hpp"

namespace paperwren::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Scripted answers, but the toolkit's own save dialog and one-line prompt, whose keys are the
// point of these tests.
class DialogInputTest : public DisplayTest {
 protected:
  RealKinds real_dialogs() const override { return {.save_file = true, .prompts = true}; }

  // A form with `count` text fields down the page, shown at zoom 1 from its top-left corner.
  void open_form(int count = 1) {
    FormSpec spec;
    for (int i = 0; i < count; ++i) {
      const double top = 740 - i * 30;
      spec.fields.push_back(
          text_field("field" + std::to_string(i), 0, {100, top - 20, 300, top}, ""));
    }
    show_form(spec);
  }

  // Marks in a corner of the page until there are two edits, the second undone: both Undo and
  // Redo have something to do, and nothing moves on the page.
  void two_edits_one_undone() {
    for (int n = static_cast<int>(app->undo_stack().size()); n < 2; ++n) add_mark(n);
    app->undo();
    settle(100);
    ASSERT_EQ(app->undo_stack().size(), 1u);
    ASSERT_EQ(app->redo_stack().size(), 1u);
  }

  // The first entry field inside `win`.
  std::string first_entry(const std::string& win) {
    for (const auto& w : descendants(win)) {
      const std::string cls = call({"winfo", "class", w});
      if ((cls == "Entry" || cls == "TEntry") && call({"winfo", "ismapped", w}) == "1") return w;
    }
    return "";
  }

  // The toolbar hints on screen.
  int hints_shown() {
    int shown = 0;
    for (const auto& w : descendants(".")) {
      if (w.size() > 8 && w.substr(w.size() - 8) == ".tooltip" &&
          call({"winfo", "ismapped", w}) == "1") {
        ++shown;
      }
    }
    return shown;
  }

  bool showing_whole(const std::string& card) {
    const auto canvas = app->form_dialog()->canvas();
    const int top = canvas.winfo("rooty"), bottom = top + canvas.winfo("height");
    const int y = widget(card).winfo("rooty");
    return y >= top && y + widget(card).winfo("height") <= bottom;
  }
};

// A way to open a dialog with real input, the dialog's title, and how to reach its text field.
struct Opening {
  const char* name;
  const char* title;
  std::function<void()> open;
  bool click_entry;  // a dialog of the toolkit's, whose entry a user clicks before typing
};

TEST_F(DialogInputTest, KeysTypedInADialogNeverReachTheDocument) {
  open_form();
  place_text("note", 350, 400, 150, 30, 14);
  two_edits_one_undone();
  const std::string before = work_bytes();

  const auto press = [this](const std::string& caption) {
    return [this, caption] { real_click(screen_center(toolbar_button(caption))); };
  };
  const Opening openings[] = {
      {"Add Text", "Add Text",
       [this] {
         draw_text_box({360, 500}, {560, 560});
       },
       false},
      {"Edit Text", "Edit Paperwren Text",
       [this] {
         real_double_click(on_page({400, 410}));
       },
       false},
      {"Signature pad", "Draw Signature", press("Signature"), false},
      {"Fill Form", "Paperwren \u2022 Fill Form", press("Form Fields"), false},
      {"Protect password", "Protect PDF", press("Protect"), true},
      {"Save As", "Save As", press("Save As"), true},
  };
  for (const auto& o : openings) {
    SCOPED_TRACE(o.name);
    app->arm("select");
    std::string seen;
    const bool ran = run_steps({
        [&] { o.open(); },
        [&] {
          seen = window_titled(o.title);
          if (!seen.empty() && o.click_entry) real_click(screen_center(widget(first_entry(seen))));
        },
        [&] { key("ctrl+z"); },
        [&] { key("ctrl+y"); },
        [&] { key("ctrl+z"); },
        [&] { key("Escape"); },
    });
    ASSERT_TRUE(ran);
    EXPECT_FALSE(seen.empty()) << o.title << " did not open";
    EXPECT_EQ(window_titled(o.title), "") << "Escape closes it";
    EXPECT_EQ(app->undo_stack().size(), 1u);
    EXPECT_EQ(app->redo_stack().size(), 1u);
    EXPECT_EQ(work_bytes(), before);
  }
  EXPECT_EQ(dialogs->file_requests.size(), 1u) << "the Save As dialog was the real one";
}

TEST_F(DialogInputTest, MainWindowKeysWorkWithCapsLockButNotInItsTextFields) {
  open_form();
  two_edits_one_undone();
  // A field of the properties panel: its keys are its own.
  real_click(screen_center(toolbar_button("Draw")));
  tk->pump(200ms);
  const tk::Widget spin(tk.get(), app->properties_frame().path() + ".width");
  real_click(screen_center(spin));
  tk->pump(200ms);
  key("ctrl+z");
  tk->pump(300ms);
  EXPECT_EQ(app->undo_stack().size(), 1u) << "Ctrl+Z in a text field";
  EXPECT_EQ(call({"focus"}), spin.path());

  // The keys of the page view.
  call({"focus", app->page_canvas().path()});
  move_to(on_page({300, 300}));
  tk->pump(200ms);
  ASSERT_TRUE(key("Caps_Lock"));
  key("ctrl+z");
  tk->pump(300ms);
  EXPECT_EQ(app->undo_stack().size(), 0u) << "Ctrl+Z with Caps Lock on";
  EXPECT_EQ(app->redo_stack().size(), 2u);
  key("ctrl+y");
  tk->pump(300ms);
  EXPECT_EQ(app->undo_stack().size(), 1u) << "Ctrl+Y with Caps Lock on";
  key("Caps_Lock");
  key("ctrl+z");
  tk->pump(300ms);
  EXPECT_EQ(app->undo_stack().size(), 0u);
}

TEST_F(DialogInputTest, EscapeAndCancelLeaveEveryTextDialogWithoutAChange) {
  open_form(2);
  place_text("note", 350, 400, 150, 30, 14);
  const std::string before = work_bytes();

  struct Case {
    const char* title;
    std::function<void()> open;
    std::function<void()> fill;  // typing or drawing, what Cancel then throws away
    const char* cancel;          // the Cancel button, under the dialog's window
  };
  const std::vector<Case> cases = {
      {"Add Text",
       [&] {
         draw_text_box({360, 500}, {560, 560});
       },
       [&] { type("hello"); }, ".cancel"},
      {"Edit Paperwren Text",
       [&] {
         real_double_click(on_page({400, 410}));
       },
       [&] { type("more"); }, ".cancel"},
      {"Draw Signature", [&] { real_click(screen_center(toolbar_button("Signature"))); },
       [&] {
         const std::string pad = window_titled("Draw Signature");
         const tk::Widget canvas(tk.get(), pad + ".c");
         const ScreenPoint a{canvas.winfo("rootx") + 100, canvas.winfo("rooty") + 100};
         real_drag(a, {a.x + 200, a.y + 50});
       },
       ".buttons.cancel"},
      {"Paperwren \u2022 Fill Form",
       [&] { real_click(screen_center(toolbar_button("Form Fields"))); }, [&] { type("typed"); },
       ".footer.cancel"},
  };
  for (const auto& k : cases) {
    for (const bool by_escape : {true, false}) {
      SCOPED_TRACE(std::string(k.title) + (by_escape ? " / Escape" : " / Cancel"));
      app->arm("select");
      std::string seen;
      ASSERT_TRUE(run_steps({
          [&] { k.open(); },
          [&] {
            seen = window_titled(k.title);
            k.fill();
          },
          [&] {
            if (by_escape) {
              key("Escape");
            } else if (!seen.empty()) {
              real_click(screen_center(widget(seen + k.cancel)));
            }
          },
      }));
      EXPECT_FALSE(seen.empty()) << "did not open";
      EXPECT_EQ(window_titled(k.title), "") << "still open";
      EXPECT_EQ(call({"grab", "current"}), "");
      EXPECT_EQ(app->undo_stack().size(), 1u) << "the note's placing only";
      EXPECT_EQ(work_bytes(), before);
      EXPECT_FALSE(app->signature().has_value());
      EXPECT_EQ(app->session().text_objects().size(), 1u);
      EXPECT_EQ(app->session().text_objects()[0].text, "note");
    }
  }
}

TEST_F(DialogInputTest, FocusStartsInTheFirstFieldAndTabWalksTheFieldsInView) {
  open_form(14);
  const std::string form = std::string(FormDialog::WINDOW) + ".shell.canvas.form";
  const auto entry = [&](int i) { return form + ".card" + std::to_string(i) + ".entry"; };
  std::string focus_at_open, focus_after_tabs, focus_after_last;
  bool in_view = false;
  ASSERT_TRUE(run_steps({
      [&] { real_click(screen_center(toolbar_button("Form Fields"))); },
      [&] {
        focus_at_open = call({"focus"});
        type("first");
      },
      [&] {
        for (int i = 0; i < 11; ++i) key("Tab");
      },
      [&] {
        focus_after_tabs = call({"focus"});
        in_view = showing_whole(form + ".card11");
        type("twelfth");
      },
      [&] {
        for (int i = 0; i < 3; ++i) key("Tab");
      },
      [&] { focus_after_last = call({"focus"}); },
  }));
  EXPECT_EQ(focus_at_open, entry(0));
  EXPECT_EQ(focus_after_tabs, entry(11));
  EXPECT_TRUE(in_view) << "the focused field is scrolled into view";
  EXPECT_EQ(focus_after_last, std::string(FormDialog::WINDOW) + ".footer.apply")
      << "after the last field Tab reaches the buttons";
  const auto& vals = app->form_dialog()->vals();
  EXPECT_EQ(vals.at("field0").get(), "first");
  EXPECT_EQ(vals.at("field11").get(), "twelfth");
  EXPECT_EQ(vals.at("field1").get(), "");
  app->form_dialog()->close();
  settle();

  // Add Text: the body first, and Tab moves on to the size rather than typing a tab.
  std::string add_focus, after_tab, body;
  ASSERT_TRUE(run_steps({
      [&] {
        draw_text_box({360, 500}, {560, 560});
      },
      [&] {
        add_focus = call({"focus"});
        type("abc");
        key("Tab");
      },
      [&] {
        after_tab = call({"focus"});
        const std::string win = window_titled("Add Text");
        body = call({win + ".body", "get", "1.0", "end-1c"});
        key("Escape");
      },
  }));
  EXPECT_EQ(add_focus.substr(add_focus.rfind('.')), ".body");
  EXPECT_EQ(after_tab.substr(after_tab.rfind('.')), ".size");
  EXPECT_EQ(body, "abc");
}

TEST_F(DialogInputTest, TheSignaturePadIsADialogOfTheMainWindow) {
  open_form();
  std::string transient, focus;
  int pad_x = -1, pad_y = -1;
  ASSERT_TRUE(run_steps({
      [&] { real_click(screen_center(toolbar_button("Signature"))); },
      [&] {
        const std::string pad = window_titled("Draw Signature");
        if (pad.empty()) return;
        transient = call({"wm", "transient", pad});
        focus = call({"focus"});
        pad_x = widget(pad).winfo("rootx");
        pad_y = widget(pad).winfo("rooty");
        key("Escape");
      },
  }));
  EXPECT_EQ(transient, ".");
  EXPECT_EQ(focus.substr(focus.rfind('.')), ".c") << "the drawing area has the keys";
  const tk::Widget main = app->root();
  EXPECT_GT(pad_x, main.winfo("rootx"));
  EXPECT_LT(pad_x, main.winfo("rootx") + main.winfo("width") / 2);
  EXPECT_GT(pad_y, main.winfo("rooty"));
  EXPECT_LT(pad_y, main.winfo("rooty") + main.winfo("height") / 2);
}

TEST_F(DialogInputTest, OneHintAtATimeGoneOnPressLeaveAndDialog) {
  open_form();
  const auto hover = [&](const std::string& caption) {
    move_to(screen_center(toolbar_button(caption)));
    tk->pump(std::chrono::milliseconds(ToolTip::DELAY_MS + 300));
  };
  hover("Zoom In");
  EXPECT_EQ(hints_shown(), 1);
  hover("Zoom Out");
  EXPECT_EQ(hints_shown(), 1);
  ASSERT_NE(ToolTip::shown(), nullptr);
  EXPECT_EQ(ToolTip::shown()->text, "Zoom Out");

  move_to(on_page({300, 300}));
  tk->pump(150ms);
  EXPECT_EQ(hints_shown(), 0) << "the pointer left";

  hover("Fit Width");
  ASSERT_EQ(hints_shown(), 1);
  xdo({"click", "1"});
  tk->pump(std::chrono::milliseconds(ToolTip::DELAY_MS + 300));
  EXPECT_EQ(hints_shown(), 0) << "the button was pressed";

  // A dialog opened from a button the pointer rests on: no hint while it is open or after.
  int during = -1;
  hover("Signature");
  ASSERT_EQ(hints_shown(), 1);
  ASSERT_TRUE(run_steps({
      [&] {
        xdo({"click", "1"});
      },
      [&] { move_to(screen_center(toolbar_button("Protect"))); },
      [&] {
        during = hints_shown();
        key("Escape");
      },
  }));
  EXPECT_EQ(during, 0);
  tk->pump(std::chrono::milliseconds(ToolTip::DELAY_MS + 300));
  EXPECT_LE(hints_shown(), 1);
  move_to(on_page({300, 300}));
  tk->pump(150ms);
  EXPECT_EQ(hints_shown(), 0);
}

TEST_F(DialogInputTest, TheTextBoxToolHandsOverToSelectWhenItsDialogOpens) {
  open_form();
  std::string mode_while_open;
  ASSERT_TRUE(run_steps({
      [&] {
        draw_text_box({360, 500}, {560, 560});
      },
      [&] {
        mode_while_open = app->mode().value_or("none");
        key("Escape");
      },
  }));
  EXPECT_EQ(mode_while_open, "select");
  EXPECT_EQ(app->tool_button("select")->frame.cget("-highlightthickness"), "2");
  EXPECT_EQ(app->tool_button("textbox")->frame.cget("-highlightthickness"), "0");
  EXPECT_EQ(app->page_canvas().cget("-cursor"), "arrow");
  EXPECT_EQ(app->tool_title().cget("-text"), "Select");
}

}  // namespace
}  // namespace paperwren::testing
