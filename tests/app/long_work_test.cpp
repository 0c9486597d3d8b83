// Long work in the window: the busy cursor and held-off pointer while it runs, a status line that
// says what happened, thumbnails that follow edits, error texts in the user's terms, and
// questions that answer No to Enter. Behaviour that depends on the X server is driven through it.
#include <chrono>
#include <future>
#include <thread>

#include "app/tools/form_dialog.hpp"
#include "platform/renderer/renderer.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/tools_fixture.hpp"
#include "tests/app/x_input.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

using namespace std::chrono_literals;

class LongWorkTest : public ToolsTest {
 protected:
  std::string status() { return app->status_line().cget("-text"); }
};

// Clicks made on the window while a long open runs reach nothing: the window is held busy.
TEST_F(LongWorkTest, ClicksDuringALongOpenAreHeldOff) {
  // The click is sent from another thread once the file is chosen and the open has begun.
  struct SignallingDialogs : ScriptedDialogs {
    std::promise<void> chosen;
    std::string open_file(const tk::FileDialogOptions& options) override {
      const std::string file = ScriptedDialogs::open_file(options);
      if (!file.empty()) chosen.set_value();
      return file;
    }
  };
  auto signalling = std::make_shared<SignallingDialogs>();
  dialogs = signalling;
  start();
  open_document({text_page("First")});
  app->set_status("Redaction marked on page 1. Apply Redactions permanently removes it.");
  write_blank_pdf(files / "long.pdf", 5000);
  // "Rotate Right" would turn the page of whichever document is open when the click arrives.
  tk::Widget rotate;
  for (const auto& b : app->toolbar().children()) {
    if (widget(b.path() + ".caption").cget("-text") == "Rotate Right") rotate = b;
  }
  ASSERT_TRUE(rotate.valid());
  const int x = rotate.winfo("rootx") + 20, y = rotate.winfo("rooty") + 20;
  ASSERT_TRUE(xdo({"mousemove", std::to_string(x), std::to_string(y)}));
  settle(50);

  auto answered = signalling->chosen.get_future();
  std::thread clicker([&answered] {
    answered.wait();
    std::this_thread::sleep_for(40ms);
    EXPECT_TRUE(xdo({"click", "1"}));
  });
  signalling->files = {(files / "long.pdf").string()};
  const auto started = std::chrono::steady_clock::now();
  app->open();
  const auto took = std::chrono::steady_clock::now() - started;
  clicker.join();
  settle(300);
  ASSERT_GT(took, 60ms) << "the open was too quick to test the click";
  EXPECT_EQ(app->session().backend().page_count(), 5000);
  EXPECT_TRUE(app->undo_stack().empty()) << "a click made during the open was acted on";
  EXPECT_EQ(call({"tk", "busy", "status", "."}), "0");
  EXPECT_EQ(status(), "Opened long.pdf (5000 pages).");
}

// While Apply Redactions works, the window shows the busy cursor and says what it is doing.
TEST_F(LongWorkTest, ApplyRedactionsShowsItIsWorkingThenWhatItDid) {
  start();
  open_document({text_page("Secret"), text_page("Other")});
  app->session().mark_redaction(0, {40, 40, 400, 120});
  dialogs->answers = {true};
  std::string busy, cursor, during;
  app->set_redaction_check(
      [&](const std::string& file, int page, const std::vector<PageRect>& rects) {
        busy = call({"tk", "busy", "status", "."});
        cursor = call({"tk", "busy", "cget", ".", "-cursor"});
        during = status();
        return verify_no_text_in_redacted_regions(file, page, rects);
      });
  app->apply_redactions();
  EXPECT_EQ(busy, "1");
  EXPECT_EQ(cursor, "watch");
  EXPECT_EQ(during, "Applying redactions to page 1\u2026");
  EXPECT_EQ(call({"tk", "busy", "status", "."}), "0");
  EXPECT_EQ(status(), "Redactions applied to page 1.");
}

// Every command that changes the document says what it did; opening replaces what was said.
TEST_F(LongWorkTest, StatusLineSaysWhatEachCommandDid) {
  start();
  open_document({text_page("One"), text_page("Two"), text_page("Three")});
  EXPECT_TRUE(status().starts_with("Opened doc")) << status();
  EXPECT_TRUE(status().ends_with(".pdf (3 pages).")) << status();
  app->rotate(90);
  EXPECT_EQ(status(), "Rotated page 1 to the right.");
  app->go_to_page(1);
  app->rotate(-90);
  EXPECT_EQ(status(), "Rotated page 2 to the left.");
  dialogs->answers = {true};
  app->delete_page();
  EXPECT_EQ(status(), "Deleted page 2; 2 pages remain.");
  dialogs->answers = {true};
  app->sanitize();
  // Plain text pages hold nothing of what sanitizing removes, and the status line says so.
  EXPECT_EQ(status(), "Sanitized: no metadata, embedded files or scripts were found.");
  dialogs->strings = {std::string("pw"), std::string("pw")};
  dialogs->files = {(files / "locked.pdf").string()};
  app->protect();
  EXPECT_EQ(status(), "Protected copy written: locked.pdf.");
  // A failed command says so, and names no other document.
  dialogs->strings = {std::string("pw"), std::string("pw")};
  dialogs->files = {(files / "missing_dir" / "locked.pdf").string()};
  app->protect();
  EXPECT_EQ(status(), "No protected copy was written.");

  // Opening another document replaces whatever the status said about this one.
  app->set_status("Redaction marked on page 1. Apply Redactions permanently removes it.");
  dialogs->answers = {true};  // discard the unsaved changes
  dialogs->files = {(files / "second.pdf").string()};
  write_pdf(files / "second.pdf", {text_page("Second")});
  app->open();
  EXPECT_EQ(status(), "Opened second.pdf (1 page).");
  // A refused file says so and names the document that stays open.
  write_bytes(files / "bad.pdf", "not a pdf at all, not even close to one.");
  dialogs->files = {(files / "bad.pdf").string()};
  app->open();
  EXPECT_EQ(status(), "Could not open bad.pdf; second.pdf stays open.");
}

TEST_F(LongWorkTest, FillingTheFormSaysWhatItDid) {
  start();
  FormSpec spec;
  spec.fields = {text_field("name", 0, {100, 600, 300, 620})};
  write_form_pdf(files / "form.pdf", spec);
  app->load_document((files / "form.pdf").string());
  settle(150);
  app->forms();
  ASSERT_TRUE(app->form_dialog());
  app->form_dialog()->go();
  EXPECT_EQ(status(), "Form fields filled and flattened into the PDF.");
}

// After a pointer edit the thumbnail of the edited page shows the edit at once.
TEST_F(LongWorkTest, PointerEditsRedrawTheEditedPagesThumbnail) {
  open_at_zoom({PageSpec{}, PageSpec{}}, 1.0);
  app->go_to_page(1);
  app->render();
  settle();
  const std::string thumb = app->thumbnails().at(1)->name();
  // The middle of the page, in the thumbnail.
  const int tx = app->thumbnails()[1]->width() / 2, ty = app->thumbnails()[1]->height() / 2;
  EXPECT_EQ(call({thumb, "get", std::to_string(tx), std::to_string(ty)}), "255 255 255");
  app->arm("highlight");
  gesture({100, 300}, {500, 500});
  EXPECT_NE(call({thumb, "get", std::to_string(tx), std::to_string(ty)}), "255 255 255");
  // The other page's thumbnail is untouched.
  EXPECT_EQ(call({app->thumbnails()[0]->name(), "get", std::to_string(tx), std::to_string(ty)}),
            "255 255 255");
}

// Errors name the user's file, never the private work copy.
TEST_F(LongWorkTest, ErrorTextsNameTheUsersFile) {
  start();
  write_pdf(files / "report.pdf", {text_page("Secret")});
  dialogs->files = {(files / "report.pdf").string()};
  app->open();
  app->session().mark_redaction(0, {40, 40, 400, 120});
  dialogs->answers = {true};
  app->set_redaction_check(
      [](const std::string& file, int, const std::vector<PageRect>&) -> VerifyResult {
        throw std::runtime_error(file + ": cannot read the page (damaged stream)");
      });
  app->apply_redactions();
  ASSERT_FALSE(dialogs->shown.empty());
  EXPECT_EQ(dialogs->shown.back(),
            std::make_pair(std::string("Secure Redaction Failed"),
                           std::string("report.pdf: cannot read the page (damaged stream)")));
  EXPECT_EQ(app->naming_user_file(
                "open " + *app->session().work() + " failed; " + *app->session().work() + ".",
                "/a/b.pdf"),
            "open b.pdf failed; b.pdf.");
}

// A render that hits its time limit ends the open with its own message, and the window is
// no longer busy.
TEST_F(LongWorkTest, RenderTimeLimitEndsTheWaitWithItsMessage) {
  start();
  PageSpec heavy;
  for (int i = 0; i < 20000; ++i) heavy.content += "0.1 w 10 10 m 600 780 l 20 700 l S\n";
  write_pdf(files / "heavy.pdf", {heavy});
  dialogs->files = {(files / "heavy.pdf").string()};
  const auto limit = render_time_limit();
  set_render_time_limit(std::chrono::milliseconds(1));
  app->open();
  set_render_time_limit(limit);
  ASSERT_FALSE(dialogs->shown.empty());
  EXPECT_EQ(dialogs->shown.back(),
            std::make_pair(std::string("Cannot Open PDF"),
                           std::string("The page takes too long to render.")));
  EXPECT_EQ(call({"tk", "busy", "status", "."}), "0");
}

// The questions that would discard work answer No to Enter, pressed on the X display.
TEST_F(LongWorkTest, EnterOnTheDiscardQuestionsKeepsTheWork) {
  auto real = std::make_shared<tk::TkDialogs>(*tk);
  app = std::make_unique<App>(*tk, real, PAPERWREN_RESOURCES_DIR);
  settle(100);
  write_pdf(files / "kept.pdf", {text_page("Kept")});
  app->load_document((files / "kept.pdf").string());
  settle(150);
  app->session().apply("Edit", [&] {
    app->session().backend().add_text(0, 40, 40, "edited");
    return PageChange::drawn(0);
  });
  const std::string work = *app->session().work();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::thread enter([] {
      const std::string box = wait_for_window("^Unsaved Changes$", 10s);
      ASSERT_FALSE(box.empty()) << "no question";
      ASSERT_TRUE(xdo({"windowfocus", "--sync", box}));
      std::this_thread::sleep_for(150ms);
      ASSERT_TRUE(xdo({"key", "Return"}));
    });
    if (round == 0) {
      app->open();  // No: no file dialog follows
    } else {
      app->on_close();  // No: the window stays
    }
    enter.join();
    settle(50);
    EXPECT_TRUE(tk->root_exists());
    EXPECT_EQ(*app->session().work(), work);
    EXPECT_TRUE(app->session().dirty());
    EXPECT_TRUE(fs::exists(work));
  }
}

// No failure is heard of on standard error alone: an unreadable signature image says so in a box,
// and an error that no command caught keeps its stack on standard error and gives the status line
// one sentence, in the user's terms.
TEST_F(LongWorkTest, FailuresAreToldToTheUser) {
  open_at_zoom({PageSpec{}}, 1.0);
  const auto broken = files / "broken.png";
  write_bytes(broken, "\x89PNG\r\n\x1a\n but nothing after");
  dialogs->files.push_back(broken.string());
  app->import_sig();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0], std::make_pair(std::string("Import Signature"),
                                              std::string("The image cannot be read.")));
  EXPECT_EQ(status(), "The image broken.png cannot be read.");
  EXPECT_FALSE(app->signature());
  EXPECT_NE(app->mode(), "signature");

  // The window's handler as the program installs it.
  tk->report_background_errors([this](const std::string& message, const std::string& stack) {
    app->report_unexpected_error(message, stack);
  });
  ::testing::internal::CaptureStderr();
  call({"after", "0",
        "error {Cannot read " + app->session().session_dir() + "/document_1.pdf.\nsecond line}"});
  settle(20);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("a window handler failed: Cannot read"), std::string::npos) << err;
  EXPECT_NE(err.find("while executing"), std::string::npos) << "the stack is kept: " << err;
  const std::string name = fs::path(*app->session().path()).filename().string();
  EXPECT_EQ(status(), "That did not work: Cannot read " + name + ".");
}

}  // namespace
}  // namespace paperwren::testing
