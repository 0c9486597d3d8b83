#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/tk/dialogs.hpp"
#include "platform/tk/interp.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren::testing {

// Dialogs that answer from a script and remember what was asked.
class ScriptedDialogs : public tk::Dialogs {
 public:
  std::deque<std::string> files;
  std::deque<bool> answers;
  std::deque<std::optional<std::string>> colors;  // answers of the colour chooser; none = Cancel
  std::vector<std::pair<std::string, std::string>> shown;  // (title, text) of every box
  // Answers of the one-line prompts, in order; none cancels. No answer left also cancels.
  std::deque<std::optional<std::string>> strings;
  struct Prompt {
    std::string title, prompt, initial;
    bool masked = false;
  };
  std::vector<Prompt> prompts;
  std::vector<std::string> warnings;  // titles of the warning boxes, also listed in `shown`

  std::string open_file(const tk::FileDialogOptions& options) override;
  std::string save_file(const tk::FileDialogOptions& options) override;
  void show_error(const std::string& title, const std::string& text) override;
  void show_info(const std::string& title, const std::string& text) override;
  void show_warning(const std::string& title, const std::string& text) override;
  bool ask_yes_no(const std::string& title, const std::string& text,
                  bool default_no = false) override;
  std::vector<bool> defaults_no;  // of every yes/no question, in order
  std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                        bool masked, const std::string& initial = "") override;
  std::optional<std::string> choose_color(const std::string& initial,
                                          const std::string& title) override;
  std::vector<tk::FileDialogOptions> file_requests;
};

// A fresh interpreter and main window per test, with session directories in a private TMPDIR.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the window with its program folder at `program_dir` (default: the bundled resources).
  void start(const fs::path& program_dir = PAPERWREN_RESOURCES_DIR);
  // Writes `pages` to a file and opens it as the window's document, then lets the window settle,
  // fit included.
  void open_document(const std::vector<PageSpec>& pages);
  // Mark `n` in a corner of page 0 (marks of other `n` do not overlap), written as the pointer
  // tools write theirs: one undoable edit named "Mark" through the window's route of an edit.
  void add_mark(int n);
  // Handles events until the window is idle (thumbnails drawn, timers due within `ms` fired).
  void settle(int ms = 0);
  // Runs the steps one after another, `gap` apart, on the window's event loop, so that they go
  // on inside the modal wait of a dialog that one of them opened. True when all ran by `limit`;
  // a dialog still open then is closed, which fails the test.
  bool run_steps(std::vector<std::function<void()>> steps,
                 std::chrono::milliseconds gap = std::chrono::milliseconds(400),
                 std::chrono::seconds limit = std::chrono::seconds(30));
  // Saves a picture of the whole window, frame included, as `name` in the screenshot folder, for
  // people to look at; a failure to take it fails the test.
  void save_screenshot(const std::string& name);
  std::string call(const std::vector<std::string>& words) { return tk->call(words); }
  tk::Widget widget(const std::string& path) { return tk::Widget(tk.get(), path); }
  // Sends a synthetic event to `path` through Tk, as the display would.
  void generate(const std::string& path, const std::string& event,
                const std::vector<std::pair<std::string, std::string>>& fields = {});
  // The window's widgets of a given Tk class, found under `path`.
  std::vector<std::string> descendants(const std::string& path);
  // A canvas's scroll region as four numbers.
  std::vector<double> scroll_region(const tk::Widget& canvas);

  ScopedTmpdir tmpdir;
  TempDir files;
  std::unique_ptr<tk::Interp> tk;
  std::shared_ptr<ScriptedDialogs> dialogs;
  std::unique_ptr<App> app;
  std::vector<std::string> background_errors;
};

}  // namespace paperwren::testing
