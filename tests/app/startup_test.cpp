/*
 * Checks the main window as start() leaves it, then how the session directory lives and dies with
 * it. The first two tests compare the title, the minimum and actual size, the colours from look,
 * the first texts, the default settings and an empty page canvas, and then the fixed sizes of the
 * columns and bars and the left-to-right order of the status bar. The later tests follow the
 * session directory: it survives a declined close, goes with an accepted one or a clean close box,
 * and old ones are removed at start. Each test calls start() itself, so a test can prepare files
 * before the window exists.
 */
#include <filesystem>

#include "app/look.hpp"
#include "security/app_security.hpp"
#include "tests/app/app_fixture.hpp"

namespace paperwren::testing {
namespace {

using StartupTest = AppTest;

TEST_F(StartupTest, WindowOpensWithTitleSizeAndFirstTexts) {
  start();
  EXPECT_EQ(call({"wm", "title", "."}), "Paperwren \u2014 By Orvik Labs");
  EXPECT_EQ(call({"wm", "minsize", "."}), "1180 720");
  EXPECT_EQ(call({"winfo", "width", "."}), "1450");
  EXPECT_EQ(call({"winfo", "height", "."}), "900");
  EXPECT_EQ(widget(".").cget("-bg"), look::BG);

  EXPECT_EQ(app->status_line().cget("-text"), "Paperwren   |   BY ORVIK LABS   |   Ready");
  EXPECT_EQ(app->zoom_label().cget("-text"), "115%");
  EXPECT_EQ(app->tool_title().cget("-text"), "Select a tool");
  EXPECT_EQ(app->tool_title().cget("-fg"), look::ACCENT);

  // The properties panel holds the note shown when no tool settings apply.
  const auto panel = app->properties_frame().children();
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_EQ(panel[0].cget("-text"), "Choose a tool to see its options here.");

  EXPECT_EQ(app->settings().text_size_var().get(), "14");
  EXPECT_EQ(app->settings().pen_width_var().get(), "3");
  EXPECT_EQ(app->settings().pen_color(), "#e21b2d");
  EXPECT_EQ(app->settings().font_family_var().get(), "Helvetica");
  EXPECT_FALSE(app->session().work());
  EXPECT_EQ(call({app->page_canvas().path(), "find", "all"}), "");
  // The zoom factor 1.15 is the value the zoom label shows as "115%".
  EXPECT_DOUBLE_EQ(app->zoom(), 1.15);
  EXPECT_EQ(app->history_limit(), 30u);
}

TEST_F(StartupTest, ColumnsAndBarsHaveTheirFixedSizes) {
  start();
  const int width = 1450;
  EXPECT_EQ(widget(".header").winfo("height"), 78);
  EXPECT_EQ(widget(".statusbar").winfo("height"), 34);
  EXPECT_EQ(widget(".main.strip").winfo("width"), 190);
  EXPECT_EQ(widget(".main.side").winfo("width"), 320);
  // The side column's right edge equals the window width of 1450, so it sits flush right.
  EXPECT_EQ(widget(".main.side").winfo("x") + 320, width);
  // The page area takes the width between the two fixed columns.
  EXPECT_EQ(widget(".main.page").winfo("width"), width - 190 - 320);
  // Read from left to right the status bar shows the text, then Fit, minus, the zoom and plus.
  std::vector<std::pair<int, std::string>> order;
  for (const auto& name : {"status", "fit", "zoom_out", "zoom", "zoom_in"}) {
    auto w = widget(std::string(".statusbar.") + name);
    order.emplace_back(w.winfo("x"), w.cget("-text"));
  }
  // Pairs sort by their x coordinate first, so the texts come out in screen order whatever order
  // the names were listed in.
  std::sort(order.begin(), order.end());
  std::vector<std::string> texts;
  for (auto& [x, t] : order) texts.push_back(t);
  EXPECT_EQ(texts, (std::vector<std::string>{"Paperwren   |   BY ORVIK LABS   |   Ready", "Fit",
                                             "\u2212", "115%", "+"}));
}

TEST_F(StartupTest, SessionDirectoryLivesAsLongAsTheWindow) {
  start();
  const fs::path session = app->session().session_dir();
  ASSERT_TRUE(fs::is_directory(session));
  EXPECT_TRUE(session.filename().string().starts_with(SESSION_PREFIX));

  // With unsaved changes, answering No keeps window and session; Yes closes both.
  open_document({text_page("Unsaved")});
  app->session().apply("Edit", [&] {
    app->session().backend().add_text(0, 40, 40, "edited");
    return PageChange::drawn(0);
  });
  // Answers are used in order: the first on_close gets No and keeps everything, the second gets
  // Yes.
  dialogs->answers = {false, true};
  app->on_close();
  EXPECT_TRUE(tk->root_exists());
  EXPECT_TRUE(fs::is_directory(session));
  app->on_close();
  // Each on_close call asked once, so two questions were shown; both carry the same text, and only
  // the first is checked.
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[0],
            std::make_pair(std::string("Unsaved Changes"),
                           std::string("Close Paperwren and discard unsaved changes?")));
  EXPECT_FALSE(tk->root_exists());
  EXPECT_FALSE(fs::exists(session));
}

TEST_F(StartupTest, CloseBoxGoesThroughOnCloseWithoutAskingWhenClean) {
  start();
  const fs::path session = app->session().session_dir();
  // The window manager's close request runs the protocol handler.
  call({"eval", call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_FALSE(tk->root_exists());
  EXPECT_FALSE(fs::exists(session));
}

TEST_F(StartupTest, StaleSessionsOfEarlierRunsAreRemovedAtStart) {
  // Named with SESSION_PREFIX like a real session directory, so the start-up sweep treats it as
  // one.
  const fs::path stale = tmpdir.path() / (std::string(SESSION_PREFIX) + "old");
  fs::create_directory(stale);
  // Owner-only, as a session directory is made.
  fs::permissions(stale, fs::perms::owner_all, fs::perm_options::replace);
  // The modification time is set 25 hours back, an age the test expects to count as stale.
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(25));
  start();
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(StartupTest, MissingIconAndLogoFilesAreNotAnError) {
  TempDir empty;
  // start gets an empty directory to look in, so no icon or logo file is there; no dialog must
  // result and the window must stay.
  start(empty.path());
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_TRUE(tk->root_exists());
}

}  // namespace
}  // namespace paperwren::testing
