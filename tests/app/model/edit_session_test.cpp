#include "app/model/edit_session.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/model/save_failure.hpp"
#include "app/model/save_status.hpp"
#include "app/model/text_box_layout.hpp"
#include "platform/files.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

namespace fs = std::filesystem;

class EditSessionTest : public ::testing::Test {
 protected:
  testing::TempDir files;
  testing::TempDir session_dir;
  EditSession session{session_dir.path().string()};

  // A document of `pages` text pages, Letter size upright.
  std::string document(const std::string& name, int pages) {
    std::vector<testing::PageSpec> specs;
    for (int i = 0; i < pages; ++i)
      specs.push_back(testing::text_page("Page " + std::to_string(i + 1)));
    const auto file = files / name;
    testing::write_pdf(file, specs);
    return file.string();
  }
};

TEST_F(EditSessionTest, OpenTakesOverAndForgetsThePreviousDocument) {
  EXPECT_EQ(session.open(document("first.pdf", 3)), 3);
  const std::string first_copy = *session.work();
  EXPECT_EQ(fs::path(first_copy).parent_path(), session_dir.path());
  session.mark_redaction(1, {10, 10, 50, 50});
  session.apply("Rotate Page", [&] {
    session.backend().rotate(1, 90);
    return PageChange::turned(1, 90, 612, 792);
  });
  ASSERT_EQ(session.undo_stack().size(), 1u);

  const std::string second = document("second.pdf", 2);
  EXPECT_EQ(session.open(second), 2);
  EXPECT_EQ(session.path(), second);
  EXPECT_FALSE(fs::exists(first_copy)) << "the previous work copy belongs to nothing any more";
  EXPECT_TRUE(session.undo_stack().empty());
  EXPECT_TRUE(session.redactions().empty());
  EXPECT_FALSE(session.dirty());

  // A refused file leaves the open document as it was, and no copy of it behind.
  const auto refused = files / "refused.pdf";
  testing::write_bytes(refused, "not a PDF at all");
  const std::string open_copy = *session.work();
  EXPECT_THROW(session.open(refused.string()), std::exception);
  EXPECT_EQ(session.work(), open_copy);
  EXPECT_EQ(session.path(), second);
  EXPECT_EQ(testing::list_dir(session_dir.path()).size(), 1u);
}

TEST_F(EditSessionTest, MarksAndRecordsFollowTheirPageThroughEditUndoAndRedo) {
  session.open(document("doc.pdf", 3));
  session.mark_redaction(2, {10, 20, 110, 70});
  const auto box = place_text_box("note", 2, 10, 20, 100, 50, 12, "Helvetica", {});
  ASSERT_TRUE(box);
  session.place_text(box->record, box->marks);

  const PageChange reported = session.apply("Delete Page", [&] {
    session.backend().delete_page(0);
    return PageChange::removed(0);
  });
  EXPECT_EQ(reported.kind, PageChange::Kind::removed);
  EXPECT_TRUE(session.dirty());
  EXPECT_EQ(session.redactions().for_page(1).size(), 1u);
  EXPECT_EQ(session.text_objects().at(0).page, 1);

  const auto undone = session.undo();
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->label, "Delete Page");
  EXPECT_EQ(undone->page_count, 3);
  EXPECT_EQ(session.redactions().for_page(2).size(), 1u);
  EXPECT_TRUE(session.redactions().for_page(1).empty());
  EXPECT_EQ(session.text_objects().at(0).page, 2);

  const auto redone = session.redo();
  ASSERT_TRUE(redone);
  EXPECT_EQ(redone->page_count, 2);
  EXPECT_EQ(session.redactions().for_page(1).size(), 1u);
  EXPECT_EQ(session.text_objects().at(0).page, 1);
  EXPECT_FALSE(session.redo());
}

// A pending mark is unsaved work but no edit of the file: nothing to undo.
TEST_F(EditSessionTest, AMarkedRedactionIsUnsavedWorkWithoutASnapshot) {
  session.open(document("doc.pdf", 2));
  session.mark_redaction(1, {10, 10, 50, 50});
  EXPECT_TRUE(session.dirty());
  EXPECT_EQ(session.redactions().for_page(1), (std::vector<PageRect>{{10, 10, 50, 50}}));
  EXPECT_TRUE(session.undo_stack().empty());
}

// The records of an inserted page's successors move up; a turn of a 612 x 792 page moves a
// record's corner as the page turns.
TEST(TextRecordFollowTest, RecordsFollowTheirPage) {
  const auto record = [](int page) {
    TextObject r;
    r.page = page;
    r.x = 10;
    r.y = 20;
    r.w = 100;
    r.h = 50;
    return r;
  };
  std::vector<TextObject> records = {record(0), record(1), record(2)};
  follow(records, PageChange::inserted(1));
  EXPECT_EQ(records[0].page, 0);
  EXPECT_EQ(records[1].page, 2);
  EXPECT_EQ(records[2].page, 3);

  follow(records, PageChange::removed(2));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].page, 2);

  follow(records, PageChange::turned(0, 90, 612, 792));
  EXPECT_EQ(records[0].x, 792 - 70);
  EXPECT_EQ(records[0].y, 10);
  EXPECT_EQ(records[0].w, 50);
  EXPECT_EQ(records[1].x, 10) << "another page's record stays";
}

// The work copy's save: a file that fails the checks never replaces the target.
TEST_F(EditSessionTest, ACheckedCopyThatFailsLeavesTheTargetAsItWas) {
  const std::string good = document("good.pdf", 1);
  const auto target = files / "target.pdf";
  EditSession::write_checked_copy(good, target.string());
  EXPECT_NO_THROW(EditSession::validate_saved(target.string()));

  const auto bad = files / "bad.pdf";
  testing::write_bytes(bad, "not a PDF at all");
  const auto before = testing::read_bytes(target);
  EXPECT_THROW(EditSession::write_checked_copy(bad.string(), target.string()), std::exception);
  EXPECT_EQ(testing::read_bytes(target), before);
}

TEST_F(EditSessionTest, AFailedEditKeepsItsSnapshotAndTheMarks) {
  session.open(document("doc.pdf", 2));
  session.mark_redaction(0, {10, 10, 50, 50});
  // Saved with the mark pending: only an edit makes the document unsaved again.
  session.save();
  EXPECT_THROW(session.apply("Rotate Page",
                             []() -> PageChange { throw std::runtime_error("engine failed"); }),
               std::runtime_error);
  EXPECT_FALSE(session.dirty());
  EXPECT_EQ(session.redactions().for_page(0).at(0), (PageRect{10, 10, 50, 50}));
  ASSERT_EQ(session.undo_stack().size(), 1u) << "what the edit wrote can be taken back";
}

// The renderer opens the work copy once per version of it: every reading in between shares it.
TEST_F(EditSessionTest, OneRendererReadingPerVersionOfTheWorkCopy) {
  session.open(document("doc.pdf", 2));
  const auto first = session.shared_render_document();
  EXPECT_EQ(session.shared_render_document(), first);
  EXPECT_EQ(session.page_display(0).width, 612);
  session.render_document().render(0, 0.2);
  EXPECT_EQ(session.render_opens(), 1u);

  session.apply("Rotate Page", [&] {
    session.backend().rotate(0, 90);
    return PageChange::turned(0, 90, 612, 792);
  });
  EXPECT_EQ(session.page_display(0).width, 792) << "the turned page, not the cached one";
  EXPECT_EQ(session.render_opens(), 2u);
  session.undo();
  EXPECT_EQ(session.page_display(0).width, 612);
  session.redo();
  EXPECT_EQ(session.page_display(0).width, 792);
  session.open(document("other.pdf", 1));
  EXPECT_EQ(session.render_document().page_count(), 1);
  EXPECT_EQ(session.render_opens(), 5u);
}

std::string text_of(const RenderDocument& document, int page) {
  std::string out;
  for (const auto& ch : document.page_text(page)) out += static_cast<char>(ch.code);
  return out;
}

// The first page is drawn while the document is checked, from the reading the session keeps.
TEST_F(EditSessionTest, TheFirstPageIsDrawnWhileTheDocumentIsChecked) {
  std::optional<DisplaySize> asked;
  session.open(document("doc.pdf", 2), [&](const DisplaySize& shown) {
    asked = shown;
    return 0.25;
  });
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->width, 612);
  EXPECT_EQ(asked->height, 792);

  const auto drawn = session.take_first_page(0, 0.25);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->width(), 153);
  EXPECT_TRUE(*drawn == session.render_document().render(0, 0.25));
  EXPECT_EQ(session.render_opens(), 1u) << "the reading that drew the page is the one kept";
  EXPECT_FALSE(session.take_first_page(0, 0.25)) << "handed out once";

  // Drawn at another scale than the view asks for: the view draws the page itself.
  session.open(document("other.pdf", 1), [](const DisplaySize&) { return 0.5; });
  EXPECT_FALSE(session.take_first_page(0, 0.25));
  // Made before an edit: out of date after it.
  session.open(document("third.pdf", 1), [](const DisplaySize&) { return 0.25; });
  session.apply("Rotate Page", [&] {
    session.backend().rotate(0, 90);
    return PageChange::turned(0, 90, 612, 792);
  });
  EXPECT_FALSE(session.take_first_page(0, 0.25));
}

// Freeing a long document's reading in the object library takes a third as long as making it:
// the open leaves it to the caller, once, for after the first page is shown.
TEST_F(EditSessionTest, TheOpenLeavesItsReadingOfTheDocumentToTheCaller) {
  session.open(document("doc.pdf", 2));
  const auto reading = session.take_open_reading();
  EXPECT_TRUE(reading) << "not freed on the way to the first page";
  EXPECT_FALSE(session.take_open_reading()) << "handed out once";

  // A refused document leaves none.
  const auto refused = files / "refused.pdf";
  testing::write_bytes(refused, testing::media_box_pdf("0 0 20000.5 100"));
  EXPECT_THROW(session.open(refused.string()), AppSecurityError);
  EXPECT_FALSE(session.take_open_reading());

  // Let go of on a worker; one left alone goes with the next open.
  session.open(document("other.pdf", 1));
  session.release_open_reading();
  EXPECT_FALSE(session.take_open_reading());
  session.open(document("third.pdf", 1));
  session.open(document("fourth.pdf", 1));
  EXPECT_TRUE(session.take_open_reading());
}

// The checks rewrite a file whose libraries list its pages differently; what was read of it
// before the rewrite is dropped, so the view shows the rewritten pages. The drawing runs beside
// the checks, so on a busy machine it may start after the rewrite: then it may be kept, and is
// the rewritten page.
TEST_F(EditSessionTest, AReadingOfAFileTheChecksRewroteIsDropped) {
  const auto file = files / "inner_count.pdf";
  testing::write_bytes(file, testing::wrong_inner_count_pdf());
  session.open(file.string(), [](const DisplaySize&) { return 0.25; });
  const auto drawn = session.take_first_page(0, 0.25);
  EXPECT_EQ(text_of(session.render_document(), 1), "Bravo");
  if (drawn) {
    EXPECT_TRUE(*drawn == RenderDocument(*session.work()).render(0, 0.25));
  }
}

// A failed save into another file leaves the document's file as it was.
TEST_F(EditSessionTest, SaveToAFileThatCannotBeWrittenKeepsTheDocumentsFile) {
  const std::string source = document("mine.pdf", 1);
  session.open(source);
  testing::write_bytes(files / "plain", "a file, not a folder");
  EXPECT_ANY_THROW(session.save_to((files / "plain" / "copy.pdf").string()));
  EXPECT_EQ(*session.path(), source);
  session.save_to((files / "copy.pdf").string());
  EXPECT_EQ(*session.path(), (files / "copy.pdf").string());
}

struct SaveFailureCase {
  const char* name;
  std::function<void()> fail;
  std::optional<std::string> sentence;
};

TEST(SaveFailureSentence, NamesWhatTheUserCanActOn) {
  const std::string target = "/home/user/locked/out.pdf";
  const auto file_error = [](int number) {
    return [number] {
      throw FileError("Cannot create temporary file in", "/home/user/locked", number);
    };
  };
  const std::string denied = "You do not have permission to write to the folder /home/user/locked.";
  const std::vector<SaveFailureCase> cases = {
      {"EACCES", file_error(EACCES), denied},
      {"EPERM", file_error(EPERM), denied},
      {"EROFS", file_error(EROFS),
       "The folder /home/user/locked is on a read-only disk, so nothing can be saved there."},
      {"ENOSPC", file_error(ENOSPC), "There is not enough space on the disk to save out.pdf."},
      {"filesystem EACCES",
       [] {
         throw fs::filesystem_error("create_directories", "/home/user/locked",
                                    std::make_error_code(std::errc::permission_denied));
       },
       denied},
      {"ENOENT", file_error(ENOENT), "The folder /home/user/locked no longer exists."},
      {"ENOTDIR", file_error(ENOTDIR),
       "The folder /home/user/locked cannot be reached: part of its path is a file."},
      {"EISDIR", file_error(EISDIR),
       "out.pdf is a folder in /home/user/locked: choose another name for the file."},
      {"ENAMETOOLONG", file_error(ENAMETOOLONG),
       "The name of out.pdf or of its folder is too long to be saved there."},
      {"EINVAL", file_error(EINVAL),
       "The disk of the folder /home/user/locked cannot hold a file named out.pdf."},
      {"EFBIG", file_error(EFBIG),
       "out.pdf is too large for the disk of the folder /home/user/locked."},
      {"EIO", file_error(EIO),
       "The disk of the folder /home/user/locked reported an error while out.pdf was being "
       "saved."},
      {"ELOOP", file_error(ELOOP), std::nullopt},
      {"not a file error", [] { throw std::runtime_error("The PDF is damaged."); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.fail();
      FAIL() << "no error";
    } catch (const std::exception& error) {
      EXPECT_EQ(save_failure_sentence(error, target), c.sentence);
    }
  }
}

// Tests run as root, whom permissions do not stop: a child that has become an ordinary user
// saves into a folder it may not write, and the error it meets gives the plain sentence.
TEST(SaveFailureSentence, ASaveIntoAFolderTheUserMayNotWriteSaysSo) {
  const fs::path base = create_temp_dir("/tmp", "paperwren_perm_");
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  const fs::path open = base / "open";
  const fs::path locked = base / "locked";
  fs::create_directory(open);
  fs::create_directory(locked);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
  const fs::path source = open / "mine.pdf";
  testing::write_pdf(source, {testing::text_page("Mine")});
  ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
  const auto result = testing::run_in_child([&] {
    constexpr uid_t NOBODY = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) return 4;
    fs::create_directory(open / "session");
    EditSession user_session((open / "session").string());
    user_session.open(source.string());
    const std::string target = (locked / "out.pdf").string();
    try {
      user_session.save_to(target);
    } catch (const std::exception& error) {
      const auto sentence = save_failure_sentence(error, target);
      const std::string expected =
          "You do not have permission to write to the folder " + locked.string() + ".";
      if (!sentence || *sentence != expected) return 3;
      return *user_session.path() == source.string() ? 0 : 5;
    }
    return 2;
  });
  remove_tree_best_effort(base);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0) << "4: no ordinary user; 2: the save went through; 3: another "
                                    "sentence; 5: the document's file changed";
}

// A file the user may not write, in a folder the user may write, is named as read-only: the
// rename would go through, but its owner marked it so, and the temporary copy's name means
// nothing to the user.
TEST(SaveFailureSentence, ASaveOverAFileTheUserMayNotWriteSaysItIsReadOnly) {
  const fs::path base = create_temp_dir("/tmp", "paperwren_perm_");
  ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
  const fs::path source = base / "mine.pdf";
  testing::write_pdf(source, {testing::text_page("Mine")});
  ASSERT_EQ(::chmod(source.c_str(), 0644), 0);
  const fs::path target = base / "theirs.pdf";
  testing::write_pdf(target, {testing::text_page("Theirs")});
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  const std::string before = testing::read_bytes(target);
  const auto result = testing::run_in_child([&] {
    constexpr uid_t NOBODY = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) return 4;
    fs::create_directory(base / "session");
    EditSession user_session((base / "session").string());
    user_session.open(source.string());
    try {
      user_session.save_to(target.string());
    } catch (const std::exception& error) {
      if (save_failure_sentence(error, target.string())) return 3;
      const std::string expected = target.string() +
                                   " is read-only, so it was not replaced. Save As can save the "
                                   "document under another name.";
      return error.what() == expected ? 0 : 5;
    }
    return 2;
  });
  const bool unchanged = testing::read_bytes(target) == before;
  bool leftover = false;
  for (const auto& entry : fs::directory_iterator(base)) {
    leftover |= entry.path().filename().string().starts_with(".paperwren_save_");
  }
  remove_tree_best_effort(base);
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0) << "4: no ordinary user; 2: the save went through; 3: a "
                                    "sentence about the folder; 5: another text";
  EXPECT_TRUE(unchanged);
  EXPECT_FALSE(leftover);
}

TEST(SavedStatus, SaysWhenOtherNamesKeepThePreviousVersion) {
  const std::pair<unsigned long, std::string> cases[] = {
      {0, "Saved report.pdf"},
      {1,
       "Saved report.pdf under this name only; another name (hard link) of the file still holds "
       "the previous version."},
      {3,
       "Saved report.pdf under this name only; 3 other names (hard links) of the file still hold "
       "the previous version."},
  };
  for (const auto& [links, text] : cases) EXPECT_EQ(saved_status("report.pdf", links), text);
}

// The count is that of the work copy as the checks left it: files whose page tree states another
// count than it holds are rewritten to the pages they hold.
TEST_F(EditSessionTest, OpenCountsThePagesOfTheFileItRewrote) {
  const std::pair<const char*, std::string> cases[] = {
      {"count_two_billion.pdf", testing::page_count_pdf("2000000000")},
      {"count_zero.pdf", testing::zero_count_pdf()}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    const auto file = files / name;
    testing::write_bytes(file, bytes);
    EXPECT_EQ(session.open(file.string()), 1);
    EXPECT_EQ(session.render_document().page_count(), 1);
  }
}

// A first page that runs out of the open's time is reported as such once, not drawn again: the
// user would wait a second time limit.
TEST_F(EditSessionTest, AFirstPageOutOfTimeIsReportedNotDrawnAgain) {
  const auto file = files / "slow.pdf";
  testing::write_bytes(file, testing::slow_fill_page_pdf(2000, 200));
  const auto limit = render_time_limit();
  set_render_time_limit(std::chrono::milliseconds(100));
  session.open(file.string(), [](const DisplaySize&) { return 2.0; });
  set_render_time_limit(limit);
  EXPECT_THROW(session.take_first_page(0, 2.0), RenderTimeout);
  EXPECT_FALSE(session.take_first_page(0, 2.0));
}

}  // namespace
}  // namespace paperwren
