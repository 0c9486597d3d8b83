// The dark dialogs show where the keyboard focus is: the focused control wears a ring that stands
// out from the dialog behind it, the others none.
#include <cmath>

#include "app/tools/form_dialog.hpp"
#include "app/tools/signature_pad.hpp"
#include "tests/app/tools_fixture.hpp"
#include "tests/fixtures/form_fixtures.hpp"

namespace paperwren::testing {
namespace {

class FocusRingTest : public ToolsTest {
 protected:
  // Relative luminance of a Tk colour, as the contrast ratio of accessibility guides reads it.
  double luminance(const std::string& colour) {
    const auto rgb = tk->split_list(call({"winfo", "rgb", ".", colour}));
    double channel[3];
    for (int i = 0; i < 3; ++i) {
      const double c = std::stod(rgb.at(i)) / 65535.0;
      channel[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
  }
  double contrast(const std::string& a, const std::string& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }

  // Focuses each button of `win` in turn: the focused one's ring stands out from what is behind
  // it, every other button's ring does not show.
  void expect_visible_focus(const std::string& win) {
    std::vector<std::string> buttons;
    for (const auto& w : descendants(win)) {
      if (call({"winfo", "class", w}) == "Button" && call({"winfo", "ismapped", w}) == "1")
        buttons.push_back(w);
    }
    ASSERT_GE(buttons.size(), 2u) << win;
    for (const auto& focused : buttons) {
      SCOPED_TRACE(focused);
      call({"focus", "-force", focused});
      settle();
      ASSERT_EQ(call({"focus"}), focused);
      for (const auto& b : buttons) {
        const tk::Widget button = widget(b);
        const std::string behind = widget(call({"winfo", "parent", b})).cget("-background");
        const std::string ring =
            b == focused ? button.cget("-highlightcolor") : button.cget("-highlightbackground");
        EXPECT_GE(std::stoi(button.cget("-highlightthickness")), 2) << b;
        if (b == focused) {
          EXPECT_GE(contrast(ring, behind), 4.5) << b << ": the focus ring hides in " << behind;
        } else {
          EXPECT_LT(contrast(ring, behind), 1.1) << b << ": an unfocused ring shows";
        }
      }
    }
  }
};

TEST_F(FocusRingTest, TheFocusedButtonStandsOutOnEveryDarkDialog) {
  start();
  const auto file = files / "form.pdf";
  FormSpec spec;
  spec.fields = {text_field("city", 0, {100, 500, 300, 520}, ""),
                 check_box("agree", 0, {100, 400, 120, 420})};
  write_form_pdf(file, spec);
  app->load_document(file.string());
  settle(150);

  {
    SCOPED_TRACE("Add Text");
    app->open_text_editor(100, 100, 200, 40);
    settle();
    const std::string win = dialog("Add Text");
    ASSERT_FALSE(win.empty());
    expect_visible_focus(win);
    call({"destroy", win});
  }
  {
    SCOPED_TRACE("Draw Signature");
    SignaturePad pad(app->root());
    settle();
    expect_visible_focus(pad.win.path());
  }
  {
    SCOPED_TRACE("Fill Form");
    app->forms();
    settle();
    ASSERT_NE(app->form_dialog(), nullptr);
    expect_visible_focus(FormDialog::WINDOW);
    app->form_dialog()->close();
  }
  settle();
}

}  // namespace
}  // namespace paperwren::testing
