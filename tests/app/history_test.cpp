#include <algorithm>
#include <set>

#include "app/model/text_box_layout.hpp"
#include "security/app_security.hpp"
#include "tests/app/app_fixture.hpp"

namespace paperwren::testing {
namespace {

// Edits change the work copy through the session's apply, as the tools do; each state is known
// by the digest of the work copy's bytes.
class HistoryTest : public AppTest {
 protected:
  std::vector<std::string> states;  // states[n]: after edit n; states[0]: as opened

  void open_pages(int count) {
    std::vector<PageSpec> pages;
    for (int i = 0; i < count; ++i) pages.push_back(text_page("Page " + std::to_string(i + 1)));
    open_document(pages);
    states = {digest()};
  }

  std::string digest() { return sha256_file(*app->session().work()); }
  std::string status() { return app->status_line().cget("-text"); }

  void edit(int n, const std::string& label) {
    app->session().apply(label, [&] {
      app->session().backend().add_text(0, 40, 40 + n, "edit " + std::to_string(n));
      return PageChange::drawn(0);
    });
    states.push_back(digest());
  }
  void edits(int count) {
    for (int n = static_cast<int>(states.size()); count-- > 0; ++n)
      edit(n, "Edit " + std::to_string(n));
  }

  // The session directory's files, without the directory's own lock file.
  std::vector<fs::path> session_files() {
    auto files = list_dir(app->session().session_dir());
    std::erase_if(files, [](const fs::path& f) { return f.filename().string().starts_with("."); });
    return files;
  }

  // Every file of the session directory that no held entry and no work copy accounts for.
  std::vector<std::string> unowned_files() {
    std::set<std::string> held;
    for (const auto* stack : {&app->undo_stack(), &app->redo_stack()}) {
      for (const auto& e : *stack) held.insert(fs::path(e.path).filename().string());
    }
    std::vector<std::string> out;
    for (const auto& file : session_files()) {
      const auto name = file.filename().string();
      if (!held.count(name) && !name.starts_with("document_")) out.push_back(name);
    }
    return out;
  }
};

TEST_F(HistoryTest, NothingToDoWithoutADocumentOrRightAfterOpening) {
  start();
  app->checkpoint("Drawing");
  EXPECT_TRUE(session_files().empty());
  app->undo();
  EXPECT_EQ(status(), "Nothing to undo.");
  app->redo();
  EXPECT_EQ(status(), "Nothing to redo.");

  open_pages(1);
  app->undo();
  EXPECT_EQ(status(), "Nothing to undo.");
  app->redo();
  EXPECT_EQ(status(), "Nothing to redo.");
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(digest(), states[0]);
}

TEST_F(HistoryTest, ThirtyOneEditsKeepTheNewestThirty) {
  start();
  open_pages(1);
  edits(31);
  EXPECT_EQ(app->undo_stack().size(), 30u);
  for (int n = 31; n >= 2; --n) {
    app->undo();
    ASSERT_EQ(digest(), states[n - 1]) << "undo of edit " << n;
    EXPECT_EQ(status(), "Undid: Edit " + std::to_string(n));
  }
  app->undo();
  EXPECT_EQ(status(), "Nothing to undo.");
  EXPECT_EQ(digest(), states[1]);
}

TEST_F(HistoryTest, UndosThenRedosReturnStepByStepToTheLastState) {
  start();
  open_pages(1);
  edits(40);
  for (int n = 40; n > 10; --n) app->undo();
  ASSERT_EQ(digest(), states[10]);
  for (int n = 11; n <= 40; ++n) {
    app->redo();
    ASSERT_EQ(digest(), states[n]) << "redo of edit " << n;
    EXPECT_EQ(status(), "Redid: Edit " + std::to_string(n));
  }
  app->redo();
  EXPECT_EQ(status(), "Nothing to redo.");
  EXPECT_EQ(app->undo_stack().size(), 30u);
  // The window's view shows the restored document, not the one before.
  EXPECT_EQ(app->session().backend().page_count(), 1);
}

TEST_F(HistoryTest, EditAfterUndoEmptiesRedoAndDeletesItsFiles) {
  start();
  open_pages(1);
  edits(3);
  app->undo();
  app->undo();
  ASSERT_EQ(app->redo_stack().size(), 2u);
  std::vector<std::string> redo_files;
  for (const auto& e : app->redo_stack()) redo_files.push_back(e.path);

  edit(4, "Highlight");
  EXPECT_TRUE(app->redo_stack().empty());
  for (const auto& f : redo_files) EXPECT_FALSE(fs::exists(f)) << f;
  app->redo();
  EXPECT_EQ(status(), "Nothing to redo.");
  app->undo();
  EXPECT_EQ(status(), "Undid: Highlight");
  EXPECT_EQ(digest(), states[1]);
}

TEST_F(HistoryTest, DeletePageUndoKeepsThePageAndRedoClampsIt) {
  start();
  open_pages(3);
  ASSERT_FALSE(app->session().dirty()) << "as opened";
  // The current last page is deleted, as the document command does it.
  app->go_to_page(2);
  app->checkpoint("Delete Page");
  app->session().backend().delete_page(2);
  app->go_to_page(1);
  app->render_all();

  app->undo();
  EXPECT_EQ(app->session().backend().page_count(), 3);
  EXPECT_EQ(app->page(), 1);
  EXPECT_EQ(status(), "Undid: Delete Page");
  // Back at the content as opened, and still unsaved as far as the window knows.
  EXPECT_EQ(digest(), states[0]);
  EXPECT_TRUE(app->session().dirty());

  app->go_to_page(2);
  app->redo();
  EXPECT_EQ(app->session().backend().page_count(), 2);
  EXPECT_EQ(app->page(), 1);
  EXPECT_EQ(status(), "Redid: Delete Page");
  settle();
  EXPECT_EQ(app->thumbnails().size(), 2u);
}

TEST_F(HistoryTest, MarksMoveBackWithUndoneEditsAndTextRecordsFollowTheirState) {
  start();
  open_pages(3);
  const PageRect mark{10, 10, 50, 50};
  const PageRect gone{5, 5, 6, 6};
  app->session().mark_redaction(2, mark);
  app->session().mark_redaction(1, gone);
  // Page 1 deleted: its mark goes, and the mark of page 2 follows its page down to index 1.
  app->session().apply("Delete Page", [&] {
    app->session().backend().delete_page(1);
    return PageChange::removed(1);
  });
  // A text box placed after that, and a mark made after the last edit.
  const auto placed = place_text_box("hello", 0, 40, 40, {}, {}, 12, "Helvetica", {});
  ASSERT_TRUE(placed);
  app->session().place_text(placed->record, placed->marks);
  const PageRect later{70, 70, 90, 90};
  app->session().mark_redaction(0, later);

  app->undo();
  app->undo();
  EXPECT_EQ(app->session().backend().page_count(), 3);
  EXPECT_EQ(app->session().redactions().for_page(2), std::vector<PageRect>{mark});
  EXPECT_EQ(app->session().redactions().for_page(1), std::vector<PageRect>{gone});
  EXPECT_EQ(app->session().redactions().for_page(0), std::vector<PageRect>{later});
  // Pending marks are not part of the document and stay; the text records are those of the
  // state brought back, which held no text box yet.
  EXPECT_TRUE(app->session().text_objects().empty());

  app->redo();
  EXPECT_EQ(app->session().redactions().for_page(1), std::vector<PageRect>{mark});
  EXPECT_TRUE(app->session().redactions().for_page(2).empty());
  app->redo();
  EXPECT_EQ(app->session().redactions().for_page(0), std::vector<PageRect>{later});
  EXPECT_EQ(app->session().text_objects().size(), 1u);
}

TEST_F(HistoryTest, FailedRestoreLeavesHistoriesAndWorkCopy) {
  start();
  open_pages(1);
  edits(2);
  app->session().save();
  fs::remove(app->undo_stack().back().path);

  // The failure is told in the status line, not thrown to the toolkit's handler.
  EXPECT_NO_THROW(app->undo());
  EXPECT_EQ(status().rfind("Could not undo: ", 0), 0u) << status();
  EXPECT_EQ(app->undo_stack().size(), 2u);
  EXPECT_TRUE(app->redo_stack().empty());
  EXPECT_EQ(digest(), states[2]);
  EXPECT_FALSE(app->session().dirty());
  EXPECT_TRUE(unowned_files().empty());
}

TEST_F(HistoryTest, KeysAndToolbarRunUndoAndRedo) {
  start();
  open_pages(1);
  edits(2);
  call({"focus", "-force", app->page_canvas().path()});
  generate(app->page_canvas().path(), "<Control-z>");
  EXPECT_EQ(digest(), states[1]);
  generate(app->page_canvas().path(), "<Control-y>");
  EXPECT_EQ(digest(), states[2]);
  // The toolbar's "Undo" and "Redo" buttons, fifth and sixth.
  const auto buttons = app->toolbar().children();
  for (const size_t index : {4, 4, 5})
    generate(buttons[index].path() + ".caption", "<ButtonPress-1>");
  EXPECT_EQ(digest(), states[1]);
  EXPECT_EQ(status(), "Redid: Edit 1");
}

TEST_F(HistoryTest, SessionHoldsOnlyWorkCopiesAndHeldSnapshots) {
  start();
  open_pages(2);
  edits(35);
  for (int i = 0; i < 12; ++i) app->undo();
  for (int i = 0; i < 5; ++i) app->redo();
  edit(99, "Text");
  for (int i = 0; i < 3; ++i) app->undo();
  EXPECT_TRUE(unowned_files().empty());

  open_pages(1);
  EXPECT_TRUE(app->undo_stack().empty());
  EXPECT_TRUE(app->redo_stack().empty());
  edits(4);
  app->undo();
  const auto files = session_files();
  EXPECT_TRUE(unowned_files().empty());
  // The work copy, three undo and one redo snapshot: the first document's copy went at the open.
  EXPECT_EQ(files.size(), 1u + 3u + 1u);
}

}  // namespace
}  // namespace paperwren::testing
