#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/tk/dialogs.hpp"
#include "tests/app/tools_fixture.hpp"
#include "tests/app/x_input.hpp"
#include "tests/fixtures/form_fixtures.hpp"

namespace paperwren::testing {

// Which dialogs are the toolkit's own, under real input; the others answer from the script.
struct RealKinds {
  bool open_file = false;
  bool save_file = false;
  bool questions = false;  // yes or no
  bool prompts = false;    // one line of text
};

// Dialogs that answer from the script and remember what was asked, but for the kinds named:
// those are the toolkit's real ones, remembered as the script remembers its own.
class RealDialogs : public ScriptedDialogs {
 public:
  RealDialogs(tk::Interp& tk, RealKinds kinds) : real_(tk), kinds_(kinds) {}
  std::string open_file(const tk::FileDialogOptions& options) override;
  std::string save_file(const tk::FileDialogOptions& options) override;
  bool ask_yes_no(const std::string& title, const std::string& text, bool default_no) override;
  std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                        bool masked, const std::string& initial) override;

 private:
  tk::TkDialogs real_;
  RealKinds kinds_;
};

// The window on a display of the test's own (real pointer input cannot be shared with tests
// that run beside it), driven by real pointer and key input through xdotool.
class DisplayTest : public ToolsTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The display's screen, as Xvfb takes it.
  virtual std::string screen() const { return "1600x1000x24"; }
  // Whether a standard window manager runs on the display.
  virtual bool managed() const { return false; }
  // The dialogs that are the toolkit's real ones.
  virtual RealKinds real_dialogs() const { return {}; }

  // The toplevel on screen with this title, wherever it hangs (the toolkit's file dialog stays
  // behind withdrawn once closed), or "".
  std::string window_titled(const std::string& title);
  // Writes the form `spec` as `name`, opens it and shows its first page at zoom 1 from the
  // top-left corner.
  void show_form(const FormSpec& spec, const std::string& name = "form.pdf");
  // A real drag with the first button, through the middle of the way, as a hand makes one.
  void real_drag(ScreenPoint from, ScreenPoint to);
  // Arms the Text Box tool with a real click and draws a box on the page from `from` to `to`,
  // which opens Add Text.
  void draw_text_box(const PagePoint& from, const PagePoint& to);

 private:
  std::unique_ptr<PrivateDisplay> display_;
  std::unique_ptr<WindowManager> window_manager_;
};

}  // namespace paperwren::testing
