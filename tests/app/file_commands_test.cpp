#include <sys/stat.h>

#include "app/model/text_box_layout.hpp"
#include "app/model/view_math.hpp"
#include "security/app_security.hpp"
#include "tests/app/app_fixture.hpp"

namespace paperwren::testing {
namespace {

class FileCommandsTest : public AppTest {
 protected:
  fs::path write_doc(const std::string& name, int pages) {
    std::vector<PageSpec> specs;
    for (int i = 0; i < pages; ++i) specs.push_back(text_page(name + " " + std::to_string(i + 1)));
    const auto file = files / name;
    write_pdf(file, specs);
    return file;
  }

  // Opens `file` through the toolbar's command with the scripted dialogs.
  void open_through_dialog(const fs::path& file) {
    dialogs->files.push_back(file.string());
    app->open();
  }

  // An edit as the tools make one: snapshot, change, unsaved.
  void edit() {
    app->session().apply("Drawing", [&] {
      app->session().backend().add_text(0, 50, 50, "edited");
      return PageChange::drawn(0);
    });
  }

  std::string status() { return app->status_line().cget("-text"); }

  std::vector<fs::path> session_files() {
    auto out = list_dir(app->session().session_dir());
    std::erase_if(out, [](const fs::path& f) { return f.filename().string().starts_with("."); });
    return out;
  }
};

TEST_F(FileCommandsTest, CancelledDialogsChangeNothing) {
  start();
  app->open();
  app->saveas();  // no document: not even a dialog
  EXPECT_FALSE(app->session().work());
  EXPECT_EQ(dialogs->file_requests.size(), 1u);

  open_through_dialog(write_doc("a.pdf", 1));
  const auto before = *app->session().path();
  app->open();
  app->saveas();
  EXPECT_EQ(app->session().path(), before);
  EXPECT_TRUE(dialogs->shown.empty());
  ASSERT_EQ(dialogs->file_requests.size(), 4u);
  EXPECT_EQ(dialogs->file_requests[1].file_types, (tk::FileTypes{{"PDF", "*.pdf"}}));
  EXPECT_EQ(dialogs->file_requests[3].default_extension, ".pdf");
  EXPECT_EQ(dialogs->file_requests[3].file_types, (tk::FileTypes{{"PDF", "*.pdf"}}));
}

TEST_F(FileCommandsTest, RefusedFilesKeepThePreviousDocument) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string message;
  };
  const std::vector<Case> cases{
      {"header.pdf",
       [](const fs::path& f) { write_bytes(f, std::string(2000, 'x') + "%PDF-1.7\n"); },
       "The selected file does not contain a valid PDF header."},
      {"long.pdf", [](const fs::path& f) { write_blank_pdf(f, 5001); },
       "The PDF has 5001 pages; the safety limit is 5000."},
  };
  start();
  open_through_dialog(write_doc("kept.pdf", 3));
  app->go_to_page(2);
  app->render();
  edit();
  const auto work = *app->session().work();
  const auto held = app->undo_stack();

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(files / c.name);
    dialogs->shown.clear();
    dialogs->answers = {true};  // discard the unsaved edit
    open_through_dialog(files / c.name);
    ASSERT_EQ(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[1], std::make_pair(std::string("Cannot Open PDF"), c.message));
    EXPECT_EQ(*app->session().path(), (files / "kept.pdf").string());
    EXPECT_EQ(*app->session().work(), work);
    EXPECT_EQ(app->page(), 2);
    EXPECT_TRUE(app->session().dirty());
    EXPECT_EQ(app->undo_stack().size(), held.size());
    // The refused file leaves no copy of itself behind.
    EXPECT_EQ(session_files().size(), 2u);
  }
  // The kept document still works: zoom, page change and edits.
  app->zoom_in();
  app->go_to_page(1);
  app->render();
  edit();
  app->undo();
  EXPECT_EQ(status(), "Undid: Drawing");
  EXPECT_EQ(app->session().backend().page_count(), 3);
}

TEST_F(FileCommandsTest, OpenStartsACleanSlateAndFitsLater) {
  start();
  open_through_dialog(write_doc("first.pdf", 3));
  app->go_to_page(2);
  // A text box first: the undone edit below keeps a snapshot to redo.
  const auto placed = place_text_box("first", 0, 50, 100, {}, {}, 12, "Helvetica", {});
  ASSERT_TRUE(placed);
  app->session().place_text(placed->record, placed->marks);
  edit();
  edit();
  app->undo();
  app->session().mark_redaction(0, PageRect{10, 10, 100, 100});
  ASSERT_EQ(app->session().text_objects().size(), 1u);
  const auto first_work = *app->session().work();

  dialogs->answers = {true};
  open_through_dialog(write_doc("second.pdf", 2));
  EXPECT_EQ(*app->session().path(), (files / "second.pdf").string());
  EXPECT_NE(*app->session().work(), first_work);
  EXPECT_EQ(app->page(), 0);
  EXPECT_FALSE(app->session().dirty());
  EXPECT_TRUE(app->session().redactions().empty());
  EXPECT_TRUE(app->session().text_objects().empty());
  // Only the new work copy remains: the first document's snapshots went with its history and
  // its work copy with it.
  EXPECT_EQ(session_files(), std::vector<fs::path>{fs::path(*app->session().work())});
  EXPECT_FALSE(fs::exists(first_work));
  app->undo();
  EXPECT_EQ(status(), "Nothing to undo.");
  app->redo();
  EXPECT_EQ(status(), "Nothing to redo.");

  // The zoom is fitted 100 ms after the open, not at once.
  EXPECT_DOUBLE_EQ(app->zoom(), 1.15);
  settle(150);
  const double fitted = view::fit_page_zoom(612, 792, app->page_canvas().winfo("width"),
                                            app->page_canvas().winfo("height"));
  EXPECT_DOUBLE_EQ(app->zoom(), view::clamp_zoom(fitted));
  EXPECT_FALSE(app->session().take_open_reading()) << "let go of once the page is shown";
  EXPECT_EQ(app->session().backend().page_count(), 2);
}

struct OpenQuestionCase {
  bool dirty;
  std::optional<bool> answer;  // none: no question expected
  bool opens;
};

class OpenQuestionTest : public FileCommandsTest,
                         public ::testing::WithParamInterface<OpenQuestionCase> {};

TEST_P(OpenQuestionTest, UnsavedChangesAreAskedAboutBeforeOpening) {
  const auto c = GetParam();
  start();
  open_through_dialog(write_doc("old.pdf", 1));
  if (c.dirty) edit();
  dialogs->shown.clear();
  dialogs->file_requests.clear();
  if (c.answer) dialogs->answers = {*c.answer};
  open_through_dialog(write_doc("new.pdf", 1));
  if (c.answer) {
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0],
              std::make_pair(std::string("Unsaved Changes"),
                             std::string("Open another PDF and discard unsaved changes?")));
  } else {
    EXPECT_TRUE(dialogs->shown.empty());
  }
  // No: not even the file dialog, and the edits stay.
  EXPECT_EQ(dialogs->file_requests.size(), c.opens ? 1u : 0u);
  EXPECT_EQ(*app->session().path(), (files / (c.opens ? "new.pdf" : "old.pdf")).string());
  EXPECT_EQ(app->session().dirty(), !c.opens);
  EXPECT_EQ(app->undo_stack().size(), c.opens ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, OpenQuestionTest,
                         ::testing::Values(OpenQuestionCase{false, std::nullopt, true},
                                           OpenQuestionCase{true, false, false},
                                           OpenQuestionCase{true, true, true}));

TEST_F(FileCommandsTest, SaveWritesTheOpenedFileAndCloseAsksNothing) {
  start();
  const auto file = write_doc("mine.pdf", 2);
  open_through_dialog(file);
  edit();
  app->save();
  EXPECT_EQ(status(), "Saved mine.pdf");
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(read_bytes(file), read_bytes(*app->session().work()));
  EXPECT_EQ(list_dir(files.path()).size(), 1u);  // no temporary file left beside it
  EXPECT_TRUE(passes_qpdf_check(file));

  app->on_close();
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_FALSE(tk->root_exists());
}

TEST_F(FileCommandsTest, SaveAsTakesTheNewTargetForLaterSaves) {
  start();
  const auto original = write_doc("original.pdf", 1);
  const auto original_bytes = read_bytes(original);
  open_through_dialog(original);
  edit();
  const auto copy = files / "copy.pdf";
  dialogs->files.push_back(copy.string());
  app->saveas();
  EXPECT_EQ(status(), "Saved copy.pdf");
  EXPECT_EQ(*app->session().path(), copy.string());
  EXPECT_EQ(read_bytes(copy), read_bytes(*app->session().work()));
  EXPECT_EQ(read_bytes(original), original_bytes);

  edit();
  app->save();
  EXPECT_EQ(read_bytes(copy), read_bytes(*app->session().work()));
  EXPECT_EQ(read_bytes(original), original_bytes);
}

// Saving through a link writes the file it names, beside that file, and the link stays a link:
// replacing the link would leave the user's real file with its old, unredacted content.
TEST_F(FileCommandsTest, SaveAndSaveAsThroughLinksWriteTheLinkedFiles) {
  start();
  const auto real_folder = files / "real";
  fs::create_directories(real_folder);
  const auto real = write_doc("real/mine.pdf", 1);
  const auto link = files / "mine.pdf";
  fs::create_symlink(fs::path("real") / "mine.pdf", link);
  open_through_dialog(link);
  edit();
  app->save();
  EXPECT_EQ(status(), "Saved mine.pdf");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_bytes(real), read_bytes(*app->session().work()));
  EXPECT_TRUE(passes_qpdf_check(real));

  // Save As onto a link to a link whose file does not exist yet creates that file.
  const auto fresh = real_folder / "fresh.pdf";
  fs::create_symlink(fresh, files / "hop.pdf");
  fs::create_symlink("hop.pdf", files / "chosen.pdf");
  dialogs->files.push_back((files / "chosen.pdf").string());
  edit();
  app->saveas();
  EXPECT_EQ(status(), "Saved chosen.pdf");
  EXPECT_TRUE(fs::is_symlink(files / "chosen.pdf"));
  EXPECT_TRUE(fs::is_symlink(files / "hop.pdf"));
  EXPECT_EQ(read_bytes(fresh), read_bytes(*app->session().work()));
  EXPECT_TRUE(passes_qpdf_check(fresh));
  // Nothing but the documents and the links: no temporary file in either folder.
  EXPECT_EQ(list_dir(real_folder).size(), 2u);
  EXPECT_EQ(list_dir(files.path()).size(), 4u);
}

// A file with another name (a hard link) is replaced under the saved name only; the status line
// says that the other name still holds the previous version, which after a redaction is the
// unredacted one.
TEST_F(FileCommandsTest, SaveOverAFileWithAnotherNameSaysTheOtherKeepsThePreviousVersion) {
  start();
  const auto file = write_doc("mine.pdf", 2);
  const auto other = files / "other name.pdf";
  fs::create_hard_link(file, other);
  const auto before = read_bytes(file);
  open_through_dialog(file);
  edit();
  app->save();
  EXPECT_EQ(status(),
            "Saved mine.pdf under this name only; another name (hard link) of the file still "
            "holds the previous version.");
  EXPECT_EQ(read_bytes(file), read_bytes(*app->session().work()));
  EXPECT_EQ(read_bytes(other), before);
  // The saved file has a name of its own now.
  edit();
  app->save();
  EXPECT_EQ(status(), "Saved mine.pdf");
}

// Save As onto a pipe is refused in the box with a sentence, and the pipe stays a pipe.
TEST_F(FileCommandsTest, SaveAsOntoAPipeIsRefusedAndThePipeStays) {
  start();
  const auto file = write_doc("mine.pdf", 1);
  open_through_dialog(file);
  edit();
  const auto pipe = files / "pipe.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  dialogs->files.push_back(pipe.string());
  app->saveas();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0],
            std::make_pair(std::string("Save Failed"),
                           pipe.string() + " is a pipe, not a file, so nothing was saved there."));
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(status(), "Not saved: pipe.pdf could not be written; Save still writes to mine.pdf.");
  EXPECT_TRUE(app->session().dirty());
}

struct FailingSaveCase {
  bool save_as;
  std::string work_bytes;  // what the work copy has become
  std::string message;     // empty: any text of the engine
};

class FailingSaveTest : public FileCommandsTest,
                        public ::testing::WithParamInterface<FailingSaveCase> {};

TEST_P(FailingSaveTest, FailingSaveCheckLeavesTheTargetUnchanged) {
  const auto c = GetParam();
  start();
  const auto file = write_doc("target.pdf", 1);
  open_through_dialog(file);
  const auto target = c.save_as ? files / "other.pdf" : file;
  write_doc("other.pdf", 2);
  const auto target_bytes = read_bytes(target);
  edit();
  write_bytes(*app->session().work(), c.work_bytes);
  if (c.save_as) {
    dialogs->files.push_back(target.string());
    app->saveas();
  } else {
    app->save();
  }
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].first, "Save Failed");
  if (!c.message.empty()) {
    EXPECT_EQ(dialogs->shown[0].second, c.message);
  }
  EXPECT_FALSE(dialogs->shown[0].second.empty());
  EXPECT_EQ(read_bytes(target), target_bytes);
  EXPECT_EQ(list_dir(files.path()).size(), 2u);  // no temporary file left
  EXPECT_TRUE(app->session().dirty());
  // A failed Save As leaves the document's file as it was, and the status line says so.
  EXPECT_EQ(*app->session().path(), file.string());
  EXPECT_EQ(status(), c.save_as ? "Not saved: other.pdf could not be written; Save still writes "
                                  "to target.pdf."
                                : "Not saved: target.pdf is unchanged.");
}

const std::string NO_HEADER = std::string(1500, ' ') + "%PDF-1.4";
const std::string UNREADABLE = "%PDF-1.4\nnot a document at all\n";

INSTANTIATE_TEST_SUITE_P(
    Checks, FailingSaveTest,
    ::testing::Values(FailingSaveCase{false, NO_HEADER,
                                      "The selected file does not contain a valid PDF header."},
                      FailingSaveCase{false, UNREADABLE, ""},
                      FailingSaveCase{true, UNREADABLE, ""}));

// After a Save As that could not write its target, Save writes to the file open before.
TEST_F(FileCommandsTest, SaveAfterAFailedSaveAsWritesTheFileOpenBefore) {
  start();
  const auto original = write_doc("original.pdf", 1);
  open_through_dialog(original);
  write_bytes(files / "plain", "a file where a folder should be");
  const auto unwritable = files / "plain" / "copy.pdf";
  edit();
  dialogs->files.push_back(unwritable.string());
  app->saveas();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].first, "Save Failed");
  EXPECT_EQ(status(),
            "Not saved: copy.pdf could not be written; Save still writes to original.pdf.");
  EXPECT_EQ(*app->session().path(), original.string());
  EXPECT_TRUE(app->session().dirty());

  app->save();
  EXPECT_EQ(status(), "Saved original.pdf");
  EXPECT_EQ(read_bytes(original), read_bytes(*app->session().work()));
  EXPECT_FALSE(fs::exists(unwritable));
}

// A target the system refuses is told in the user's terms: what about the folder or the name
// stops the save, never the program's temporary file or the system's error text.
TEST_F(FileCommandsTest, SaveAsWhereTheSystemRefusesSaysWhyInPlainWords) {
  start();
  const auto original = write_doc("original.pdf", 1);
  open_through_dialog(original);
  edit();
  fs::create_directory(files / "taken.pdf");
  const std::string long_name(300, 'n');
  const struct {
    std::string target;
    std::string sentence;
  } cases[] = {
      // A folder that exists but cannot hold files.
      {"/proc/sys/copy.pdf",
       "The folder /proc/sys cannot hold files, so nothing can be saved there."},
      {(files / "taken.pdf").string(),
       "taken.pdf is a folder in " + files.path().string() + ": choose another name for the file."},
      {(files / (long_name + ".pdf")).string(),
       "The name of " + long_name + ".pdf or of its folder is too long to be saved there."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    dialogs->shown.clear();
    dialogs->files.push_back(c.target);
    app->saveas();
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].first, "Save Failed");
    EXPECT_EQ(dialogs->shown[0].second, c.sentence);
    EXPECT_EQ(*app->session().path(), original.string());
    EXPECT_TRUE(app->session().dirty());
  }
  EXPECT_FALSE(fs::exists("/proc/sys/copy.pdf"));
  EXPECT_TRUE(fs::is_empty(files / "taken.pdf"));
}

TEST_F(FileCommandsTest, PrivacyShowsTheServicesText) {
  start();
  app->privacy();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0],
            std::make_pair(std::string("Paperwren Privacy & Security"), privacy_text()));
}

}  // namespace
}  // namespace paperwren::testing
