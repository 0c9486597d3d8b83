/*
 * Scripts the dialog answers and drives the real window for tests. ScriptedDialogs pops each
 * answer from the front of its queue and records every request. AppTest gives each test a fresh Tk
 * interpreter, collects callback errors, builds the App over both, and pumps the event loop until
 * the window is idle.
 */
#include "tests/app/app_fixture.hpp"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace paperwren::testing {

std::string ScriptedDialogs::open_file(const tk::FileDialogOptions& options) {
  file_requests.push_back(options);
  if (files.empty()) return "";
  auto f = files.front();
  files.pop_front();
  return f;
}

std::string ScriptedDialogs::save_file(const tk::FileDialogOptions& options) {
  // Save dialogs take from the same file queue and are recorded in file_requests as well.
  return open_file(options);
}

void ScriptedDialogs::show_error(const std::string& title, const std::string& text) {
  shown.emplace_back(title, text);
}

void ScriptedDialogs::show_info(const std::string& title, const std::string& text) {
  shown.emplace_back(title, text);
}

bool ScriptedDialogs::ask_yes_no(const std::string& title, const std::string& text,
                                 bool default_no) {
  shown.emplace_back(title, text);
  defaults_no.push_back(default_no);
  if (answers.empty()) return false;
  bool a = answers.front();
  answers.pop_front();
  return a;
}

void ScriptedDialogs::show_warning(const std::string& title, const std::string& text) {
  shown.emplace_back(title, text);
  warnings.push_back(title);
}

std::optional<std::string> ScriptedDialogs::ask_string(const std::string& title,
                                                       const std::string& prompt, bool masked,
                                                       const std::string& initial) {
  shown.emplace_back(title, prompt);
  prompts.push_back({title, prompt, initial, masked});
  if (strings.empty()) return std::nullopt;
  auto answer = strings.front();
  strings.pop_front();
  return answer;
}

std::optional<std::string> ScriptedDialogs::choose_color(const std::string&,
                                                         const std::string& title) {
  // The chooser has no text, so `shown` pairs its title with an empty string.
  shown.emplace_back(title, "");
  if (colors.empty()) return std::nullopt;
  auto c = colors.front();
  colors.pop_front();
  return c;
}

void AppTest::SetUp() {
  tk = std::make_unique<tk::Interp>();
  // Errors of callbacks are collected instead of going to standard error.
  tk->report_background_errors([this](const std::string& message, const std::string&) {
    background_errors.push_back(message);
  });
  dialogs = std::make_shared<ScriptedDialogs>();
}

void AppTest::TearDown() {
  // The App is destroyed before the interpreter it was built on, so its commands and timers are
  // removed while the interpreter still exists.
  app.reset();
  tk.reset();
  // GoogleTest streams the message only when the check fails, so front() is reached only on a
  // non-empty list.
  EXPECT_TRUE(background_errors.empty()) << background_errors.front();
}

void AppTest::start(const fs::path& program_dir) {
  app = std::make_unique<App>(*tk, dialogs, program_dir);
  settle();
}

void AppTest::open_document(const std::vector<PageSpec>& pages) {
  // The counter lives across calls and tests, so each call writes a new file name: doc1.pdf, then
  // doc2.pdf, and so on.
  static int count = 0;
  const auto file = files / ("doc" + std::to_string(++count) + ".pdf");
  write_pdf(file, pages);
  app->load_document(file.string());
  settle(150);  // past the fit that follows an open
}

bool AppTest::run_steps(std::vector<std::function<void()>> steps, std::chrono::milliseconds gap,
                        std::chrono::seconds limit) {
  size_t next = 0;
  bool done = false;
  tk::Timer timer;
  // Each step runs from a timer and re-arms it afterwards. When no step blocks, three steps with a
  // 400 ms gap run near 400, 800 and 1200 ms, and a fourth tick near 1600 ms sets done.
  std::function<void()> step = [&] {
    if (next == steps.size()) {
      done = true;
      return;
    }
    steps[next++]();
    timer = tk->after(static_cast<int>(gap.count()), step);
  };
  timer = tk->after(static_cast<int>(gap.count()), step);
  // A step that opened a dialog waits inside it until it closes, and this loop with it (the
  // later steps run inside that wait). A dialog still open at the limit is closed, so that the
  // test fails instead of waiting for good.
  const tk::Timer watchdog = tk->after(static_cast<int>(limit.count() * 1000), [&] {
    if (!tk->root_exists()) return;
    for (const auto& w : tk->call_list({"winfo", "children", "."})) {
      // Only children of the root that are their own toplevel and currently mapped count as open
      // dialogs.
      if (call({"winfo", "toplevel", w}) != w || call({"winfo", "ismapped", w}) != "1") continue;
      ADD_FAILURE() << "the steps were still waiting at the limit, with " << w << " ("
                    << call({"wm", "title", w}) << ") open";
      call({"destroy", w});
    }
  });
  // The loop stops at the same deadline, so a run whose steps never finish returns false after
  // about the limit.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done && std::chrono::steady_clock::now() < end) tk->pump(std::chrono::milliseconds(50));
  // A step may have closed the whole window.
  if (tk->root_exists()) settle(100);
  return done;
}

void AppTest::add_mark(int n) {
  app->edit_document({.run = [n](EditSession& session) {
    return session.apply("Mark", [&] {
      // The third and fifth arguments grow by 10 per n while each span is 7 wide, so n = 1 gives
      // 15 to 22 and n = 2 gives 25 to 32.
      session.backend().add_rect(0, 5, 5 + n * 10, 12, 12 + n * 10);
      return PageChange::drawn(0);
    });
  }});
}

void AppTest::settle(int ms) {
  tk->update();
  // Thumbnails are drawn on a worker and taken into the strip on a timer.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // app is checked because settle can run before start or after the App is reset; the wait for
  // thumbnails gives up after 20 seconds.
  while (app && app->thumbnails_pending() > 0 && std::chrono::steady_clock::now() < until)
    tk->pump(std::chrono::milliseconds(5));
  tk->update();
  if (ms > 0) tk->pump(std::chrono::milliseconds(ms));
}

void AppTest::save_screenshot(const std::string& name) {
  const fs::path dir = PAPERWREN_SCREENSHOT_DIR;
  fs::create_directories(dir);
  const fs::path shot = dir / name;
  fs::remove(shot);
  // ImageMagick's import captures the frame window that wm frame names, so the decorations are in
  // the picture.
  const std::string command = "import -window " + call({"wm", "frame", "."}) + " " + shot.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(fs::exists(shot));
  // A PNG file begins with one byte followed by the letters PNG, so bytes 1 to 3 are compared.
  EXPECT_EQ(read_bytes(shot).substr(1, 3), "PNG");
}

void AppTest::generate(const std::string& path, const std::string& event,
                       const std::vector<std::pair<std::string, std::string>>& fields) {
  std::vector<std::string> words{"event", "generate", path, event};
  for (const auto& [k, v] : fields) {
    words.push_back(k);
    words.push_back(v);
  }
  tk->call(words);
  tk->update();
}

std::vector<std::string> AppTest::descendants(const std::string& path) {
  std::vector<std::string> out;
  for (const auto& child : tk->call_list({"winfo", "children", path})) {
    out.push_back(child);
    // Depth first: each child is followed by all of its own descendants before its next sibling.
    for (auto& d : descendants(child)) out.push_back(d);
  }
  return out;
}

std::vector<double> AppTest::scroll_region(const tk::Widget& canvas) {
  std::vector<double> out;
  // Each list element is parsed as a double; an empty scroll region yields an empty vector.
  for (const auto& v : tk->split_list(canvas.cget("-scrollregion"))) out.push_back(std::stod(v));
  return out;
}

}  // namespace paperwren::testing
