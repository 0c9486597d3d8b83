// A form shaped like a real tax return, under real pointer and key input on a display of the
// test's own: every field has a label of its own, in Fill Form and in the click-to-fill prompt, a
// radio group offers its buttons and nothing else, and typing into a field that holds a value
// adds to it. Also the history keys as the desktop has them, and how the desktop knows the
// dialogs.
#include <unistd.h>

#include <chrono>
#include <functional>

#include "app/tools/form_dialog.hpp"
#include "tests/app/close_request.hpp"
#include "tests/app/display_fixture.hpp"
#include "tests/fixtures/pdf_checks.hpp"
// Last: Xlib's macros (None, Status, Bool) would clash with the test library's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace paperwren::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Scripted answers, but the toolkit's own one-line prompt, whose label and keys are the point.
class RealFormTest : public DisplayTest {
 protected:
  RealKinds real_dialogs() const override { return {.prompts = true}; }

  // The tax form, shown at zoom 1 from its top-left corner.
  void open_tax_form() { show_form(tax_form(), "tax.pdf"); }

  std::string card(int i) {
    return std::string(FormDialog::WINDOW) + ".shell.canvas.form.card" + std::to_string(i);
  }

  // The centre of a widget rectangle (PDF user space) on the screen.
  ScreenPoint on_widget(const Box& r) {
    return on_page({(r.x1 + r.x2) / 2, 792 - (r.y1 + r.y2) / 2});
  }

  std::string value_of(const std::string& name) {
    for (const auto& f : app->session().backend().form_fields()) {
      if (f.name == name) return f.value;
    }
    return "<missing>";
  }
};

std::string tax_name(const std::string& field) { return std::string(TAX_PARENT) + "." + field; }

TEST_F(RealFormTest, FillFormGivesEachFieldItsOwnLabelAndTypingAddsToAValue) {
  open_tax_form();
  std::vector<std::string> captions;
  std::string focus_at_open;
  std::vector<std::string> choices;
  const std::string canvas = std::string(FormDialog::WINDOW) + ".shell.canvas";
  ASSERT_TRUE(run_steps({
      [&] { real_click(screen_center(toolbar_button("Form Fields"))); },
      [&] {
        ASSERT_FALSE(window_titled("Paperwren \u2022 Fill Form").empty());
        for (int i = 0; widget(card(i)).exists(); ++i) {
          captions.push_back(widget(card(i) + ".caption").cget("-text"));
        }
        focus_at_open = call({"focus"});
        type("qqq");
      },
      // The second box of the siblings, then the group at the foot of the list.
      [&] { real_click(screen_center(widget(card(2) + ".row.check"))); },
      [&] {
        call({canvas, "yview", "moveto", "1"});
      },
      [&] {
        for (const auto& choice : widget(card(8) + ".row").children()) {
          choices.push_back(choice.cget("-text"));
        }
        real_click(screen_center(widget(card(8) + ".row.choice1")));
      },
  }));
  // Siblings that differ only by index: their on-states, else their places; /TU where it is
  // given; the push button has no card.
  EXPECT_EQ(captions,
            (std::vector<std::string>{"F1 1", "C1 1 (1)", "C1 1 (2)", "C1 1 (3)", "C1 1 (4)",
                                      "C1 2 (1 of 2)", "C1 2 (2 of 2)", "I agree", "C2 1"}));
  EXPECT_EQ(choices, (std::vector<std::string>{"Single", "Married", "Widowed"}))
      << "no choice of its own for choosing none";
  EXPECT_EQ(focus_at_open, card(0) + ".entry");
  FormDialog* dialog = app->form_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->vals().at(tax_name("f1_1[0]")).get(), "Alice Exampleqqq")
      << "typed after the value the field holds";
  EXPECT_EQ(dialog->vals().at(tax_name("c1_1[1]")).get(), "/2");
  EXPECT_EQ(dialog->vals().at(tax_name("c1_1[0]")).get(), "") << "untouched";
  EXPECT_EQ(dialog->vals().at(tax_name("c2_1[0]")).get(), "/Married");

  ASSERT_TRUE(run_steps({[&] {
    real_click(screen_center(widget(std::string(FormDialog::WINDOW) + ".footer.apply")));
  }}));
  EXPECT_EQ(window_titled("Paperwren \u2022 Fill Form"), "");
  EXPECT_TRUE(dialogs->warnings.empty());
  EXPECT_NE(page_text(*app->session().work(), 0).find("Alice Exampleqqq"), std::string::npos);
  EXPECT_TRUE(passes_qpdf_check(*app->session().work()));
}

TEST_F(RealFormTest, ClickToFillNamesTheFieldAsFillFormDoes) {
  open_tax_form();
  struct Asked {
    std::string label, entry;
    std::string cursor, selected;
  };
  Asked asked;
  ASSERT_TRUE(run_steps({
      [&] { real_click(on_widget(TAX_NAME_RECT)); },
      [&] {
        const std::string prompt = window_titled("Fill PDF Field");
        ASSERT_FALSE(prompt.empty());
        asked.label = call({prompt + ".text", "cget", "-text"});
        asked.cursor = call({prompt + ".entry", "index", "insert"});
        asked.selected = call({prompt + ".entry", "selection", "present"});
        // The value starts selected, so typing would replace it; End goes on from it.
        key("End");
        type("qqq");
      },
      [&] { key("Return"); },
  }));
  EXPECT_EQ(asked.label, "F1 1");
  EXPECT_EQ(asked.cursor, std::to_string(std::string("Alice Example").size()))
      << "the caret starts after the value";
  EXPECT_EQ(asked.selected, "1");
  EXPECT_EQ(value_of(tax_name("f1_1[0]")), "Alice Exampleqqq");
  EXPECT_EQ(app->status_line().cget("-text"), "Updated form field: " + tax_name("f1_1[0]"));

  // A sibling check box toggles to its own on-state; the push button only says it does nothing.
  const Box third{TAX_BOX_LEFT + 80, TAX_C1_1_BOTTOM, TAX_BOX_LEFT + 80 + TAX_BOX_SIZE,
                  TAX_C1_1_BOTTOM + TAX_BOX_SIZE};
  ASSERT_TRUE(run_steps(
      {[&] { real_click(on_widget(third)); }, [&] { real_click(on_widget(TAX_PRINT_RECT)); }}));
  EXPECT_EQ(value_of(tax_name("c1_1[2]")), "/3");
  EXPECT_EQ(value_of(tax_name("c1_1[0]")), "");
  EXPECT_EQ(app->status_line().cget("-text"), "Paperwren does not run form actions; the button \"" +
                                                  tax_name("Print") + "\" does nothing here.");
  EXPECT_EQ(dialogs->prompts.size(), 1u);
}

// Ctrl+Shift+Z redoes, as elsewhere on the desktop; Ctrl+Z undoes, with Caps Lock on as well.
TEST_F(RealFormTest, ControlShiftZRedoes) {
  open_tax_form();
  for (int n = 0; n < 2; ++n) add_mark(n);
  settle(100);
  call({"focus", app->page_canvas().path()});
  move_to(on_page({300, 300}));
  const auto sizes = [&] { return std::pair{app->undo_stack().size(), app->redo_stack().size()}; };
  const struct {
    const char* keys;
    std::pair<size_t, size_t> after;  // undo and redo entries
  } steps[] = {
      {"ctrl+z", {1, 1}},    {"ctrl+z", {0, 2}},       {"ctrl+shift+z", {1, 1}},
      {"Caps_Lock", {1, 1}}, {"ctrl+shift+z", {2, 0}}, {"ctrl+z", {1, 1}},
      {"Caps_Lock", {1, 1}}, {"ctrl+shift+Z", {2, 0}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.keys);
    ASSERT_TRUE(key(s.keys));
    tk->pump(300ms);
    EXPECT_EQ(sizes(), s.after);
  }
}

// How the desktop knows the window and its dialogs: the machine beside the process id, and the
// program's class on every dialog, so that docks group them with the main window.
class DialogIdentityTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    ToolsTest::TearDown();
  }

  // The window the window manager manages for the toplevel `path`.
  Window managed_window(const std::string& path) {
    const std::string id = client_window(call({"winfo", "id", path}));
    EXPECT_FALSE(id.empty()) << path;
    return id.empty() ? 0 : std::stoul(id);
  }

  std::string window_class(const std::string& path) {
    XClassHint hint{};
    if (!XGetClassHint(display_, managed_window(path), &hint)) return "";
    const std::string res_class = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return res_class;
  }

  Display* display_ = nullptr;
};

TEST_F(DialogIdentityTest, TheMachineIsNamedBesideTheProcess) {
  start();
  settle(100);
  XTextProperty machine{};
  ASSERT_TRUE(XGetWMClientMachine(display_, managed_window("."), &machine));
  const std::string named(reinterpret_cast<const char*>(machine.value), machine.nitems);
  XFree(machine.value);
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(named, host);
}

TEST_F(DialogIdentityTest, DialogsCarryTheProgramsClass) {
  open_at_zoom({PageSpec{}}, 1.0);
  place_text("Hello", 100, 100, 100, 30, 12);
  const struct {
    const char* title;
    std::function<void()> open;
  } openings[] = {
      {"Add Text", [&] { app->open_text_editor(50, 300, 100, 30); }},
      {"Edit Paperwren Text",
       [&] {
         tk::Event e;
         std::tie(e.x, e.y) = window_xy({110, 110});
         app->edit_text_at(e);
       }},
      {"Draw Signature",
       [&] {
         // The pad waits for its answer: its class is read while it is up.
         const tk::Timer later = tk->after(300, [&] {
           const std::string pad = dialog("Draw Signature");
           EXPECT_EQ(window_class(pad), call({"winfo", "class", "."}));
           call({"destroy", pad});
         });
         app->make_sig();
       }},
  };
  for (const auto& o : openings) {
    SCOPED_TRACE(o.title);
    o.open();
    settle(100);
    const std::string win = dialog(o.title);
    if (std::string(o.title) == "Draw Signature") continue;
    ASSERT_FALSE(win.empty());
    EXPECT_EQ(window_class(win), "Paperwren");
    call({"destroy", win});
    settle();
  }
  // The toolkit's one-line prompt too.
  tk::TkDialogs real(*tk);
  std::string prompt_class;
  const tk::Timer answer = tk->after(300, [&] {
    const std::string prompt = dialog("Fill PDF Field");
    prompt_class = window_class(prompt);
    call({prompt + ".buttons.cancel", "invoke"});
  });
  EXPECT_EQ(real.ask_string("Fill PDF Field", "City", false, "Oslo"), std::nullopt);
  EXPECT_EQ(prompt_class, "Paperwren");
}

}  // namespace
}  // namespace paperwren::testing
