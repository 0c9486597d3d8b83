// One run of the real program under the test display, driven only by X input through xdotool:
// open a PDF through the file dialog, place a text box and an ink stroke, redact a region, save
// and quit; then the saved file is checked from outside.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <map>
#include <set>
#include <thread>

#include "security/app_security.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/close_request.hpp"
#include "tests/app/x_input.hpp"
#include "tests/fixtures/pdf_checks.hpp"

extern char** environ;

namespace paperwren::testing {
namespace {

using namespace std::chrono_literals;

class EndToEndTest : public AppTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "no display of the test's own";
    AppTest::SetUp();
  }
  PrivateDisplay display_;

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    AppTest::TearDown();
  }

  // Top-left corner and size of a window on the screen.
  std::map<std::string, int> geometry(const std::string& id) {
    std::map<std::string, int> g;
    for (const auto& line : tk->split_list(xdo_output({"getwindowgeometry", "--shell", id}))) {
      const auto eq = line.find('=');
      if (eq != std::string::npos && line.substr(0, eq) != "SCREEN" &&
          line.substr(0, eq) != "WINDOW") {
        g[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
      }
    }
    return g;
  }

  void click(ScreenPoint p) {
    EXPECT_TRUE(real_click(p));
    std::this_thread::sleep_for(300ms);
  }

  void drag(const std::vector<ScreenPoint>& path) {
    EXPECT_TRUE(move_to(path.front()));
    xdo_checked({"mousedown", "1"});
    for (const auto& p : path) {
      EXPECT_TRUE(move_to(p));
      std::this_thread::sleep_for(60ms);
    }
    xdo_checked({"mouseup", "1"});
    std::this_thread::sleep_for(500ms);
  }

  void focus(const std::string& id) {
    xdo_checked({"windowfocus", "--sync", id});
    std::this_thread::sleep_for(200ms);
  }

  // Chooses `file` in the toolkit's Open dialog, once it appears: types the path into its name
  // entry.
  void choose_in_open_dialog(const fs::path& file) {
    const std::string chooser = wait_for_window("^Open$");
    ASSERT_FALSE(chooser.empty()) << "the file dialog did not appear";
    focus(chooser);
    xdo_checked({"type", "--delay", "20", file.string()});
    xdo_checked({"key", "Return"});
    ASSERT_TRUE(window_gone("^Open$"));
  }

  // Answers a message box with its default button.
  void accept_box(const std::string& title) {
    const std::string box = wait_for_window("^" + title + "$");
    ASSERT_FALSE(box.empty()) << "no box " << title;
    focus(box);
    xdo_checked({"key", "Return"});
    ASSERT_TRUE(window_gone("^" + title + "$")) << title;
  }

  // Starts the real program with HOME in the test's folder and its standard error in a file.
  void spawn() {
    const std::string program = PAPERWREN_PROGRAM;
    const std::string home = "HOME=" + files.path().string();
    std::vector<std::string> env_words;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      if (entry.rfind("HOME=", 0) != 0) env_words.push_back(entry);
    }
    env_words.push_back(home);
    std::vector<char*> envp;
    for (auto& w : env_words) envp.push_back(w.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);
  }

  fs::path stderr_file() const { return files / "stderr.txt"; }
  std::string stderr_text() const { return read_bytes(stderr_file()); }

  // Closes the program through its close box and checks that it ended well.
  void quit(const std::string& main) {
    ASSERT_TRUE(request_close(main));
    expect_ended_well(30s);
  }

  // Waits up to `patience` for the program to end, and checks that it ended well.
  void expect_ended_well(std::chrono::seconds patience) {
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end && ::waitpid(pid_, &status, WNOHANG) == 0) {
      std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the program did not end";
    pid_ = -1;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  pid_t pid_ = -1;
};

constexpr const char* HANDLER_FAILED = "Paperwren: a window handler failed: ";

TEST_F(EndToEndTest, OpenMarkRedactSaveAndQuitThroughTheDisplay) {
  // The in-process window tells whether the tools this run needs are built, and where the
  // controls sit in a window of the same size.
  start();
  const auto doc = files / "letter.pdf";
  write_pdf(doc, {text_page("Top secret account 1234")});
  app->load_document(doc.string());
  settle(150);
  app->arm("textbox");
  ASSERT_EQ(app->mode(), "textbox") << "the text box tool does not arm";
  app->session().apply("Edit", [&] {
    app->session().backend().add_text(0, 40, 40, "edited");
    return PageChange::drawn(0);
  });
  app->save();
  ASSERT_FALSE(app->session().dirty()) << "Save does not save";
  ASSERT_TRUE(xdo({"version"})) << "xdotool is needed to drive the display";

  std::map<std::string, ScreenPoint> buttons;
  const int root_x = app->root().winfo("rootx"), root_y = app->root().winfo("rooty");
  for (const auto& b : app->toolbar().children()) {
    buttons[widget(b.path() + ".caption").cget("-text")] = {
        b.winfo("rootx") - root_x + b.winfo("width") / 2,
        b.winfo("rooty") - root_y + b.winfo("height") / 2};
  }
  const double scale = app->render_scale();
  const ScreenPoint canvas{app->page_canvas().winfo("rootx") - root_x + app->view().margin(),
                           app->page_canvas().winfo("rooty") - root_y + app->view().margin()};
  app.reset();
  call({"destroy", "."});
  tk->update();

  const auto saved = files / "saved.pdf";
  write_pdf(saved, {text_page("Top secret account 1234")});
  spawn();

  const std::string main = wait_for_window("^Paperwren .* By Orvik Labs$");
  ASSERT_FALSE(main.empty()) << "the main window did not appear";
  auto origin = geometry(main);
  const auto at = [&](ScreenPoint p) { return ScreenPoint{origin["X"] + p.x, origin["Y"] + p.y}; };
  const auto on_page = [&](double x, double y) {
    return at({canvas.x + static_cast<int>(x * scale), canvas.y + static_cast<int>(y * scale)});
  };
  std::this_thread::sleep_for(1s);

  // Open through the toolkit's file dialog: type the path into its name entry.
  click(at(buttons.at("Open")));
  choose_in_open_dialog(saved);
  if (HasFatalFailure()) return;
  std::this_thread::sleep_for(2s);  // open, first render and the fit that follows

  // Redact the secret line and apply it, answering the question and the result.
  click(at(buttons.at("Redact")));
  drag({on_page(60, 70), on_page(200, 95), on_page(420, 115)});
  click(at(buttons.at("Apply Redactions")));
  accept_box("Apply Secure Redactions");
  accept_box("Secure Redaction");

  // A text box, typed into its dialog and added with its button.
  click(at(buttons.at("Text Box")));
  drag({on_page(100, 300), on_page(250, 340), on_page(420, 380)});
  const std::string add = wait_for_window("^Add Text$");
  ASSERT_FALSE(add.empty()) << "the Add Text dialog did not appear";
  focus(add);
  xdo_checked({"type", "--delay", "20", "Signed by Wren"});
  auto box = geometry(add);
  click({box["X"] + box["WIDTH"] / 2, box["Y"] + box["HEIGHT"] - 32});
  ASSERT_TRUE(window_gone("^Add Text$")) << "Add Text did not close";

  // An ink stroke.
  click(at(buttons.at("Draw")));
  drag({on_page(100, 500), on_page(180, 520), on_page(260, 490), on_page(340, 540)});

  click(at(buttons.at("Save")));
  std::this_thread::sleep_for(2s);

  // Quit through the window manager's close request; the saved document closes without asking.
  quit(main);
  // The run used the program's own report of handler errors, and it reported none.
  EXPECT_EQ(stderr_text().find(HANDLER_FAILED), std::string::npos) << stderr_text();

  EXPECT_TRUE(passes_qpdf_check(saved));
  const std::string text = page_text(saved, 0);
  EXPECT_NE(text.find("Signed by Wren"), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST_F(EndToEndTest, AnUnreadableSignatureImageIsReportedInABox) {
  start();
  const int root_x = app->root().winfo("rootx"), root_y = app->root().winfo("rooty");
  const tk::Widget import(tk.get(), ".main.side.import_signature");
  ASSERT_TRUE(import.exists());
  const ScreenPoint button{import.winfo("rootx") - root_x + import.winfo("width") / 2,
                           import.winfo("rooty") - root_y + import.winfo("height") / 2};
  app.reset();
  call({"destroy", "."});
  tk->update();
  ASSERT_TRUE(xdo({"version"})) << "xdotool is needed to drive the display";

  // Not an image: the import says so in a box of its own, and nothing fails behind the user.
  const auto broken = files / "broken.png";
  write_bytes(broken, "\x89PNG\r\n\x1a\n but nothing after");
  spawn();
  const std::string main = wait_for_window("^Paperwren .* By Orvik Labs$");
  ASSERT_FALSE(main.empty()) << "the main window did not appear";
  auto origin = geometry(main);
  std::this_thread::sleep_for(1s);

  click({origin["X"] + button.x, origin["Y"] + button.y});
  choose_in_open_dialog(broken);
  if (HasFatalFailure()) return;

  const std::string box = wait_for_window("^Import Signature$");
  ASSERT_FALSE(box.empty()) << "no box said that the image cannot be read";
  focus(box);
  xdo_checked({"key", "Return"});
  ASSERT_TRUE(window_gone("^Import Signature$"));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(stderr_text().find(HANDLER_FAILED), std::string::npos) << stderr_text();
  EXPECT_TRUE(xdo_output({"search", "--name", "Application Error"}).empty())
      << "the toolkit's error box appeared";
  // The window lives on and closes normally.
  quit(main);
}

// Closing the window while its file dialog is up, on a bare display and through a window
// manager's close box: the dialog goes as if cancelled, the process ends well and its session
// directory goes with it; nothing waits on behind the user.
TEST_F(EndToEndTest, ClosingDuringTheFileDialogEndsTheProcess) {
  start();
  const int root_x = app->root().winfo("rootx"), root_y = app->root().winfo("rooty");
  ScreenPoint open_button;
  for (const auto& b : app->toolbar().children()) {
    if (widget(b.path() + ".caption").cget("-text") == "Open") {
      open_button = {b.winfo("rootx") - root_x + b.winfo("width") / 2,
                     b.winfo("rooty") - root_y + b.winfo("height") / 2};
    }
  }
  app.reset();
  call({"destroy", "."});
  tk->update();
  ASSERT_TRUE(xdo({"version"})) << "xdotool is needed to drive the display";

  for (const bool managed : {false, true}) {
    SCOPED_TRACE(managed ? "under a window manager" : "on a bare display");
    std::unique_ptr<WindowManager> wm;
    if (managed) {
      wm = std::make_unique<WindowManager>();
      ASSERT_TRUE(wm->ready()) << "the window manager did not start";
    }
    std::set<fs::path> before;
    for (const auto& p : list_dir(tmpdir.path())) before.insert(p);
    spawn();
    const std::string main = wait_for_window("^Paperwren .* By Orvik Labs$");
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    fs::path session;
    for (const auto& p : list_dir(tmpdir.path())) {
      if (!before.count(p) && p.filename().string().starts_with(SESSION_PREFIX)) session = p;
    }
    ASSERT_FALSE(session.empty()) << "no session directory";
    auto origin = geometry(main);
    std::this_thread::sleep_for(500ms);
    click({origin["X"] + open_button.x, origin["Y"] + open_button.y});
    ASSERT_FALSE(wait_for_window("^Open$").empty()) << "the file dialog did not appear";

    ASSERT_TRUE(managed ? ask_window_manager_to_close(main) : request_close(main));
    expect_ended_well(15s);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(fs::exists(session)) << "the session directory stayed";
    EXPECT_EQ(stderr_text().find(HANDLER_FAILED), std::string::npos) << stderr_text();
  }
}

// A logout (SIGHUP, then SIGTERM) or Ctrl+C in the terminal ends the program: its session
// directory, which holds the unredacted snapshots, goes with it, and the process still ends by
// the signal it was sent.
TEST_F(EndToEndTest, TerminatingSignalsRemoveTheSessionDirectory) {
  const auto sessions = [&] {
    std::set<fs::path> out;
    for (const auto& p : list_dir(tmpdir.path())) {
      if (p.filename().string().starts_with(SESSION_PREFIX)) out.insert(p);
    }
    return out;
  };
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    const auto before = sessions();
    spawn();
    ASSERT_FALSE(wait_for_window("^Paperwren .* By Orvik Labs$").empty())
        << "the main window did not appear";
    std::set<fs::path> made;
    for (const auto& dir : sessions()) {
      if (!before.count(dir)) made.insert(dir);
    }
    ASSERT_EQ(made.size(), 1u);
    const fs::path session = *made.begin();
    write_bytes(session / "undo_001_snapshot.pdf", "%PDF-unredacted");

    ::kill(pid_, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << strsignal(signal_number);
    EXPECT_FALSE(fs::exists(session)) << strsignal(signal_number);
  }
}

}  // namespace
}  // namespace paperwren::testing
