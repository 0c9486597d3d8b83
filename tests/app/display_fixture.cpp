/*
 * Test fixture for driving the application with real X input on a display of the test's own.
 * DisplayTest starts that display, and a window manager when `managed()` says so, before
 * `ToolsTest::SetUp`, and tears them down in reverse order. It then swaps in RealDialogs, which
 * sends each dialog kind named in RealKinds to the toolkit's real dialog and the rest to the
 * script. The helpers move the pointer through xdotool and pump the toolkit between steps.
 */
#include "tests/app/display_fixture.hpp"

#include <chrono>

namespace paperwren::testing {

using namespace std::chrono_literals;

std::string RealDialogs::open_file(const tk::FileDialogOptions& options) {
  if (!kinds_.open_file) return ScriptedDialogs::open_file(options);
  // The scripted method is bypassed here, so the request is recorded in its place.
  file_requests.push_back(options);
  return real_.open_file(options);
}

std::string RealDialogs::save_file(const tk::FileDialogOptions& options) {
  // The script's own Save As answers as its Open does, whichever of them is real here.
  if (!kinds_.save_file) return ScriptedDialogs::open_file(options);
  file_requests.push_back(options);
  return real_.save_file(options);
}

bool RealDialogs::ask_yes_no(const std::string& title, const std::string& text, bool default_no) {
  // The script is asked in every case; its answer is dropped when the real dialog answers.
  const bool scripted = ScriptedDialogs::ask_yes_no(title, text, default_no);
  return kinds_.questions ? real_.ask_yes_no(title, text, default_no) : scripted;
}

std::optional<std::string> RealDialogs::ask_string(const std::string& title,
                                                   const std::string& prompt, bool masked,
                                                   const std::string& initial) {
  auto scripted = ScriptedDialogs::ask_string(title, prompt, masked, initial);
  return kinds_.prompts ? real_.ask_string(title, prompt, masked, initial) : scripted;
}

void DisplayTest::SetUp() {
  // The display must exist before the toolkit setup in `ToolsTest::SetUp` runs.
  display_ = std::make_unique<PrivateDisplay>(screen());
  ASSERT_TRUE(display_->ready()) << "no display of the test's own";
  if (managed()) {
    window_manager_ = std::make_unique<WindowManager>();
    ASSERT_TRUE(window_manager_->ready()) << "the window manager did not start";
  }
  ToolsTest::SetUp();
  // This replaces the dialogs set up by the base fixture, so it must follow `ToolsTest::SetUp`.
  dialogs = std::make_shared<RealDialogs>(*tk, real_dialogs());
  ASSERT_TRUE(xdo({"version"})) << "xdotool drives the display in these tests";
}

void DisplayTest::TearDown() {
  // Teardown runs in the reverse order of setup, so the display goes last.
  ToolsTest::TearDown();
  window_manager_.reset();
  display_.reset();
}

std::string DisplayTest::window_titled(const std::string& title) {
  if (!tk->root_exists()) return "";
  for (const auto& w : descendants(".")) {
    // Only mapped toplevels count, which skips a withdrawn dialog that keeps its title.
    if (call({"winfo", "toplevel", w}) == w && call({"wm", "title", w}) == title &&
        call({"winfo", "ismapped", w}) == "1") {
      return w;
    }
  }
  return "";
}

void DisplayTest::show_form(const FormSpec& spec, const std::string& name) {
  start();
  const auto file = files / name;
  write_form_pdf(file, spec);
  app->load_document(file.string());
  // The zoom is set after this wait, so the fit that follows an open does not override zoom 1.
  settle(150);
  app->_set_zoom(1.0);
  call({app->page_canvas().path(), "xview", "moveto", "0"});
  call({app->page_canvas().path(), "yview", "moveto", "0"});
  settle(100);
}

void DisplayTest::real_drag(ScreenPoint from, ScreenPoint to) {
  move_to(from);
  xdo({"mousedown", "1"});
  tk->pump(100ms);
  // This is the midpoint, e.g. from (100,200) to (300,400) it passes (200,300).
  move_to({(from.x + to.x) / 2, (from.y + to.y) / 2});
  tk->pump(50ms);
  move_to(to);
  tk->pump(50ms);
  xdo({"mouseup", "1"});
}

void DisplayTest::draw_text_box(const PagePoint& from, const PagePoint& to) {
  real_click(screen_center(toolbar_button("Text Box")));
  tk->pump(200ms);
  real_drag(on_page(from), on_page(to));
}

}  // namespace paperwren::testing
