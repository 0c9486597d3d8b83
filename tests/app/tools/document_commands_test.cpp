// The document commands of the toolbar: secure redaction, sanitizing, protected copies,
// rotation and page deletion, with their questions and boxes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <qpdf/QPDF.hh>

#include "app/toolbar_table.hpp"
#include "app/tools/document_command.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/fixtures/active_content.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/trimming_fixtures.hpp"

namespace paperwren::testing {
namespace {

using Box = std::pair<std::string, std::string>;

// The exact wording the confirmation box must show before a redaction runs; tests compare whole
// boxes against it, so any change to the app's wording must be made here too.
const std::string REDACTION_QUESTION =
    "This permanently removes the underlying content in the marked regions.\n\n"
    "For reliability, Paperwren will flatten this page to a high-resolution image. Text on this "
    "page will no longer be searchable or selectable.\n\nContinue?";
// The box shown when the current page has no marks and no other page has any; it is also the only
// box expected when no document is open.
const Box NO_MARKS{"Secure Redaction", "No redactions are marked on this page."};

// Fixture helpers over AppTest: they build or open documents, then read page text and the stored
// /Rotate back from the session's work copy, so each check looks at the file itself rather than at
// the view.
class DocumentCommandsTest : public AppTest {
 protected:
  // Starts the app only on the first call, so a test can call this again to replace the open
  // document, and builds one text page per string, in order.
  void open_pages(const std::vector<std::string>& texts) {
    if (!app) start();
    std::vector<PageSpec> pages;
    for (const auto& t : texts) pages.push_back(text_page(t));
    open_document(pages);
  }
  std::string text_of(int page) { return page_text(*app->session().work(), page); }
  // Reads /Rotate straight from the work copy; a missing or non-integer key counts as 0, so an
  // unrotated page and one with a malformed key both read 0.
  long long stored_rotation(int page) {
    auto pdf = load_pdf(*app->session().work());
    QPDFObjectHandle page_object = pdf->getAllPages().at(static_cast<size_t>(page));
    auto rotate = page_object.getKey("/Rotate");
    return rotate.isInteger() ? rotate.getIntValue() : 0;
  }
  // Opens `file`, marks the corner of its first page and applies the mark, answering Yes.
  void redact_first_page_of(const fs::path& file) {
    // Loads a file from disk, then places a 100 x 100 mark at the page origin on page index 0 and
    // queues one Yes so the confirmation is accepted.
    app->load_document(file.string());
    settle(150);
    app->session().mark_redaction(0, {0, 0, 100, 100});
    dialogs->answers = {true};
    app->apply_redactions();
  }
};

// Every command runs with no document open; only apply_redactions shows anything, the NO_MARKS
// box, and nothing asks for text or marks the session unsaved.
TEST_F(DocumentCommandsTest, WithoutADocumentOnlyApplyRedactionsAnswers) {
  start();
  app->apply_redactions();
  app->sanitize();
  app->protect();
  app->rotate(90);
  app->rotate(-90);
  app->delete_page();
  EXPECT_EQ(dialogs->shown, std::vector<Box>{NO_MARKS});
  EXPECT_TRUE(dialogs->prompts.empty());
  EXPECT_FALSE(app->session().dirty());
}

// The mark goes on index 1 while the current page is index 0, so the command must refuse and point
// at the other page.
TEST_F(DocumentCommandsTest, ApplyRedactionsBurnsOnlyTheCurrentPagesMarks) {
  open_pages({"Alpha secret", "Beta secret"});
  app->session().mark_redaction(1, {10, 10, 200, 60});
  app->apply_redactions();
  // The marks elsewhere are named, as the user counts pages.
  const Box marks_elsewhere{"Secure Redaction",
                            "No redactions are marked on this page. Marks are pending on page 2."};
  EXPECT_EQ(dialogs->shown, std::vector<Box>{marks_elsewhere}) << "marks only on another page";

  // A full-width band over the top of page index 0, so all of "Alpha secret" is burned away.
  app->session().mark_redaction(0, {0, 0, 612, 200});
  // Saved with the marks pending: only an edit makes the document unsaved again.
  app->session().save();
  dialogs->shown.clear();
  // One queued No: the question is shown and declined, the marks stay, and the document stays
  // saved.
  dialogs->answers = {false};
  app->apply_redactions();
  EXPECT_EQ(dialogs->shown, (std::vector<Box>{{"Apply Secure Redactions", REDACTION_QUESTION}}));
  EXPECT_EQ(app->session().redactions().for_page(0).size(), 1u) << "declining keeps the marks";
  EXPECT_FALSE(app->session().dirty());

  dialogs->shown.clear();
  // Yes this time: shown[0] is the question and shown[1] the report, which still warns that the
  // page 2 marks are pending.
  dialogs->answers = {true};
  app->apply_redactions();
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[1],
            (Box{"Secure Redaction",
                 "Verified: no extractable text objects remain on the redacted page.\n\nThe marked "
                 "content was burned into a flattened page and the original page content stream "
                 "was discarded. The page image was made at 300 dpi.\n\nThe marks on page 2 are "
                 "still pending: their content is "
                 "still in the document until you apply redactions on that page."}));
  // The burned page keeps no extractable text at all, while page index 1, which was not redacted,
  // keeps its text.
  EXPECT_EQ(text_of(0), "");
  EXPECT_NE(text_of(1).find("Beta"), std::string::npos);
  EXPECT_TRUE(app->session().redactions().for_page(0).empty());
  EXPECT_EQ(app->session().redactions().for_page(1).size(), 1u)
      << "other pages' marks stay pending";
  EXPECT_TRUE(app->session().dirty());

  dialogs->shown.clear();
  // Page 0 is now clear and page 1 still holds a mark, so the command falls back to the
  // marks_elsewhere box.
  app->apply_redactions();
  EXPECT_EQ(dialogs->shown, std::vector<Box>{marks_elsewhere});
}

// A rich document loses its attachments, metadata and scripts when the redaction rebuilds it, and
// the report must list these along with the one form field named "name".
TEST_F(DocumentCommandsTest, RedactionBoxNamesWhatTheDocumentLostWithTheRebuild) {
  start();
  const auto file = files / "rich.pdf";
  write_rich_pdf(file, 3);
  redact_first_page_of(file);
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[1],
            (Box{"Secure Redaction",
                 "Verified: no extractable text objects remain on the redacted page.\n\nThe marked "
                 "content was burned into a flattened page and the original page content stream "
                 "was discarded. The page image was made at 300 dpi.\n\n1 form field on this page "
                 "was removed: name.\n\nThe "
                 "rebuilt document no longer holds the original's attachments, document metadata "
                 "and scripts."}));
}

// Twelve fields sit on page index 0 and one on page index 1; only the first page's fields are
// counted and named in the report.
TEST_F(DocumentCommandsTest, RedactionBoxNamesTheFieldsThatLeftWithThePage) {
  start();
  FormSpec form;
  form.pages = {text_page("Form"), text_page("Second")};
  // The zero padding keeps text order equal to number order, so f01 to f10 are the first ten names
  // and f11 and f12 fall into "2 more". Each field sits 30 points below the last: for i = 1 it
  // spans y 720 to 740, for i = 12 it spans 390 to 410.
  for (int i = 1; i <= 12; ++i) {
    const std::string name = std::string(i < 10 ? "f0" : "f") + std::to_string(i);
    form.fields.push_back(text_field(name, 0, {100, 750.0 - 30 * i, 300, 770.0 - 30 * i}));
  }
  // This field lives on the second page, so it must not appear in the count of fields that left
  // with the redacted page.
  form.fields.push_back(text_field("Later", 1, {100, 700, 300, 720}));
  const auto file = files / "form.pdf";
  write_form_pdf(file, form);
  redact_first_page_of(file);
  ASSERT_EQ(dialogs->shown.size(), 2u);
  // A form page can hold dozens: the box names ten and counts the rest.
  EXPECT_EQ(dialogs->shown[1],
            (Box{"Secure Redaction",
                 "Verified: no extractable text objects remain on the redacted page.\n\nThe marked "
                 "content was burned into a flattened page and the original page content stream "
                 "was discarded. The page image was made at 300 dpi.\n\n12 form fields on this "
                 "page were removed: f01, f02, f03, f04, "
                 "f05, f06, f07, f08, f09, f10 and 2 more."}));
}

// The command has one time bound: a page too slow at 300 dpi is redacted at a lower resolution
// within it, and the box says which. The clock stands still unless the page's drawing moves it.
TEST_F(DocumentCommandsTest, RedactionWithinTheBoundSaysTheResolutionUsed) {
  // The hooked clock and renderer replace real time, so the test alone decides which attempt runs
  // out of time.
  open_pages({"Alpha secret", "Beta"});
  auto now = std::chrono::steady_clock::now();
  const auto started = now;
  set_redaction_clock([&] { return now; });
  std::vector<int> asked;
  // Records each requested resolution as dpi, which is scale times 72, rounded. Any request above
  // 150 dpi uses up its whole limit and throws, and lower requests render for real.
  set_redaction_render(
      [&](const RenderDocument& doc, int page, double scale, std::chrono::milliseconds limit) {
        // A scale of 300/72 gives 300, and 150/72 gives 150.
        asked.push_back(static_cast<int>(std::lround(scale * 72)));
        if (asked.back() > 150) {
          now += limit;
          throw RenderTimeout("slow");
        }
        return doc.render(page, scale, limit);
      });
  app->session().mark_redaction(0, {0, 0, 612, 200});
  dialogs->answers = {true};
  app->apply_redactions();
  // The hooks are cleared at once so they cannot reach later tests that share the process.
  set_redaction_render({});
  set_redaction_clock({});

  // The first try is 300 dpi and the fallback is 150 dpi, with no attempt in between.
  EXPECT_EQ(asked, (std::vector<int>{300, 150}));
  // The clock moved only by the limit handed to the failed 300 dpi attempt. Staying under the
  // whole bound shows that this attempt was given only part of the bound.
  EXPECT_LT(now - started, render_time_limit()) << "the slow attempt left time for the rest";
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[1],
            (Box{"Secure Redaction",
                 "Verified: no extractable text objects remain on the redacted page.\n\nThe marked "
                 "content was burned into a flattened page and the original page content stream "
                 "was discarded. The page image was made at 150 dpi (300 dpi would not have "
                 "fitted the time or memory a redaction may take)."}));
  EXPECT_EQ(text_of(0), "");
  EXPECT_NE(text_of(1).find("Beta"), std::string::npos);
}

// An earlier checkpoint sits beneath the redaction, so the test can show that undo removes only
// the redaction's own entry.
TEST_F(DocumentCommandsTest, UndoTakesBackExactlyTheRedactionAndItsMarksComeBack) {
  open_pages({"Alpha secret", "Beta"});
  app->checkpoint("Highlight");
  const PageRect mark{0, 0, 612, 200};
  app->session().mark_redaction(0, mark);
  dialogs->answers = {true};
  app->apply_redactions();
  ASSERT_EQ(text_of(0), "");
  // The redaction is recorded as a single undo entry under this label.
  ASSERT_EQ(app->undo_stack().back().label, "Apply Redactions");

  // Undo brings back the original text and the pending mark; the x2 check confirms the same
  // rectangle came back, not only a count of one.
  app->undo();
  EXPECT_EQ(app->status_line().cget("-text"), "Undid: Apply Redactions");
  EXPECT_NE(text_of(0).find("Alpha secret"), std::string::npos);
  ASSERT_EQ(app->session().redactions().for_page(0).size(), 1u) << "the marks are pending again";
  EXPECT_EQ(app->session().redactions().for_page(0)[0].x2, mark.x2);
  EXPECT_EQ(app->undo_stack().back().label, "Highlight") << "the earlier edit stays undoable";

  // Redo burns the page again and clears the mark a second time.
  app->redo();
  EXPECT_EQ(app->status_line().cget("-text"), "Redid: Apply Redactions");
  EXPECT_EQ(text_of(0), "");
  EXPECT_TRUE(app->session().redactions().for_page(0).empty());
}

// Two ways to fail: a refusal before anything is written, and a verification that fails after the
// page was rewritten.
TEST_F(DocumentCommandsTest, FailedRedactionOrVerificationIsReportedAndMarksStay) {
  // The redaction itself refuses a page too large to rasterise; the work copy stays unchanged.
  start();
  PageSpec poster;
  // 14400 points is 200 inches, which at 300 dpi is a 60000-pixel square, and the redaction
  // refuses a page of that size.
  poster.media = {0, 0, 14400, 14400};
  open_document({poster});
  // The work copy's bytes are captured so the refusal can be shown to leave the file untouched,
  // byte for byte.
  const auto before = read_bytes(*app->session().work());
  app->session().mark_redaction(0, {0, 0, 10, 10});
  // Saved with the marks pending: only an edit makes the document unsaved again.
  app->session().save();
  dialogs->answers = {true};
  app->apply_redactions();
  EXPECT_EQ(dialogs->shown.back(), (Box{"Secure Redaction Failed", REDACTION_TOO_LARGE}));
  EXPECT_EQ(read_bytes(*app->session().work()), before);
  EXPECT_EQ(app->session().redactions().for_page(0).size(), 1u);
  EXPECT_FALSE(app->session().dirty());
  // Reopening a document below resets the undo history; the size of 1 expected later depends on
  // that.
  EXPECT_TRUE(app->undo_stack().empty()) << "nothing changed, so nothing to undo";

  // A verification that still finds text fails the command after the rewrite.
  open_document({text_page("Gamma")});
  app->session().mark_redaction(0, {0, 0, 300, 100});
  // Saved with the marks pending: only an edit makes the document unsaved again.
  app->session().save();
  // A replaced check always reports leftover text, which forces the failure path even though the
  // page was rewritten.
  app->set_redaction_check([](const std::string&, int, const std::vector<PageRect>&) {
    return VerifyResult{false, TEXT_REMAINS};
  });
  dialogs->answers = {true};
  app->apply_redactions();
  EXPECT_EQ(dialogs->shown.back(),
            (Box{"Secure Redaction Failed", "Text objects remain on the securely redacted page."}));
  EXPECT_EQ(app->session().redactions().for_page(0).size(), 1u);
  EXPECT_FALSE(app->session().dirty());
  // Here the page was already rewritten, so an undo entry is kept even though the command failed
  // and the marks stay pending.
  ASSERT_EQ(app->undo_stack().size(), 1u) << "the rewritten page can be taken back";
  EXPECT_EQ(app->undo_stack().back().label, "Apply Redactions");
}

// A command whose edit writes part of the page and then fails: the status line and the error box
// say so, the partial write can be taken back, and the later steps never run.
TEST_F(DocumentCommandsTest, AFailingEditIsReportedAndItsSnapshotKept) {
  // A hand-built DocumentCommand runs through run_document_command, so each stage of the runner
  // can be checked without a real tool.
  open_pages({"Alpha", "Beta"});
  bool after_ran = false;
  const DocumentCommand command{
      .label = "Scripted",
      .question_title = "Scripted",
      .question = [](ToolContext&) { return std::string("Go on?"); },
      .busy = [](const CommandRun& run) { return "Working on " + run.where; },
      .edit = [](ToolContext& context, CommandRun&) -> PageChange {
        // The edit writes to page 0 before it throws, so a snapshot of a written page must survive
        // the failure.
        context.session().backend().add_text(0, 40, 40, "half written");
        throw std::runtime_error("the engine stopped");
      },
      .done = [](const CommandRun&) { return std::string("done"); },
      .failed =
          [](const CommandRun& run, const std::string& why) {
            return "Could not work on " + run.where + ": " + why;
          },
      .error_title = "Scripted Failed",
      .after = [&](ToolContext&, const CommandRun&) { after_ran = true; },
  };
  dialogs->answers = {true};
  // One queued Yes answers the row's question, so the edit runs and fails.
  run_document_command(*app, command);
  // run.where reads "page 1" for page index 0, and the failed callback joins it with the
  // exception's message.
  EXPECT_EQ(app->status_line().cget("-text"), "Could not work on page 1: the engine stopped");
  EXPECT_EQ(dialogs->shown.back(), (Box{"Scripted Failed", "the engine stopped"}));
  EXPECT_FALSE(after_ran);
  EXPECT_FALSE(app->session().dirty());
  // The document is not marked unsaved, yet the partial write can still be undone under the row's
  // label.
  ASSERT_EQ(app->undo_stack().size(), 1u) << "what the edit wrote can be taken back";
  EXPECT_EQ(app->undo_stack().back().label, "Scripted");

  // Declined at the question: nothing runs and nothing is kept.
  dialogs->answers = {false};
  // A No at the question stops the run before the edit, so no second undo entry is added.
  run_document_command(*app, command);
  EXPECT_EQ(app->undo_stack().size(), 1u);
}

// A row may ask the runner to take back the snapshot of an edit that failed before it wrote; one
// that wrote keeps it whatever the row asks, and so does every edit of a row that does not ask.
TEST_F(DocumentCommandsTest, OnlyAnUnwrittenFailureDropsItsSnapshotAndOnlyWhereTheRowAsks) {
  // Each case gives whether the row asks to drop unwritten snapshots, whether the edit writes, and
  // how many undo entries should remain.
  const struct {
    const char* name;
    bool drops_unwritten;
    bool writes;
    size_t entries;
  } cases[] = {
      {"asks, fails before writing", true, false, 0},
      {"asks, fails after writing", true, true, 1},
      {"does not ask", false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reopens a fresh one-page document, so the expected entry counts hold case by case.
    open_pages({"Alpha"});
    const std::string before = text_of(0);
    const DocumentCommand command{
        .label = "Scripted",
        .edit = [&](ToolContext& context, CommandRun& run) -> PageChange {
          if (c.writes) {
            context.session().backend().add_text(0, 40, 40, "half written");
            run.written = true;
          }
          throw std::runtime_error("the engine stopped");
        },
        .drops_unwritten = c.drops_unwritten,
        .done = [](const CommandRun&) { return std::string("done"); },
    };
    // This row has no question, and the call runs with no answers queued.
    run_document_command(*app, command);
    EXPECT_EQ(app->undo_stack().size(), c.entries);
    // The page text differs from before only when the edit wrote; a failed edit's write is not
    // rolled back by the runner.
    EXPECT_EQ(text_of(0) != before, c.writes) << "the work copy holds what the edit wrote";
  }
}

// The toolbar's rows name the command rows they run.
TEST_F(DocumentCommandsTest, CommandsRunFromTheirToolbarRows) {
  open_pages({"Alpha", "Beta"});
  const auto& entries = toolbar_entries();
  // The toolbar entry is found by its caption and its command is called directly, as a click would
  // do.
  const auto rotate = std::find_if(entries.begin(), entries.end(), [](const ToolbarEntry& e) {
    return e.caption == "Rotate Right";
  });
  ASSERT_NE(rotate, entries.end());
  rotate->command(*app);
  EXPECT_EQ(stored_rotation(0), 90);
  // The toolbar row records the same undo label as the rotate command itself.
  EXPECT_EQ(app->undo_stack().back().label, "Rotate Page");
}

TEST_F(DocumentCommandsTest, SanitizeAsksThenStripsDocumentData) {
  start();
  const auto file = files / "extras.pdf";
  FormSpec spec;
  // document_extras puts document metadata into the file, which is what the successful run reports
  // it removed.
  spec.document_extras = true;
  write_form_pdf(file, spec);
  app->load_document(file.string());
  settle(150);
  const Box question{"Sanitize PDF",
                     "Remove document metadata, embedded files, JavaScript/open actions, and "
                     "rewrite the PDF?\n\nVisible annotations will be kept."};

  // The question is declined: the work copy's bytes stay the same and the session stays saved.
  dialogs->answers = {false};
  const auto before = read_bytes(*app->session().work());
  app->sanitize();
  EXPECT_EQ(dialogs->shown, std::vector<Box>{question});
  EXPECT_EQ(read_bytes(*app->session().work()), before);
  EXPECT_FALSE(app->session().dirty());

  dialogs->shown.clear();
  dialogs->answers = {true};
  app->sanitize();
  EXPECT_EQ(
      dialogs->shown,
      (std::vector<Box>{
          question, {"Sanitize PDF", "Sanitization completed.\n\nRemoved document metadata."}}));
  EXPECT_EQ(app->status_line().cget("-text"), "Sanitized: removed document metadata.");
  EXPECT_TRUE(app->session().dirty());
  auto pdf = load_pdf(*app->session().work());
  // Both the catalog's /Metadata stream and the /Title in the trailer's /Info dictionary must be
  // gone.
  EXPECT_FALSE(pdf->getRoot().hasKey("/Metadata"));
  EXPECT_FALSE(pdf->getTrailer().getKey("/Info").hasKey("/Title"));

  // Deleting the work copy makes the next sanitize fail after the question; the test asks only for
  // a titled box with some message.
  fs::remove(*app->session().work());
  dialogs->shown.clear();
  dialogs->answers = {true};
  app->sanitize();
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[1].first, "Sanitize Failed");
  EXPECT_FALSE(dialogs->shown[1].second.empty());
}

// This fixture holds attachments, scripts and an XFA form, and the summary has to count each kind
// in the same sentence in both the status line and the box.
TEST_F(DocumentCommandsTest, SanitizeNamesWhatItFoundInTheStatusLineAndTheBox) {
  start();
  const auto file = files / "active.pdf";
  write_active_content_pdf(file);
  app->load_document(file.string());
  settle(150);
  dialogs->answers = {true};
  app->sanitize();
  const std::string removed =
      "document metadata, 4 attached files, 19 scripts or launch actions and an XFA form";
  EXPECT_EQ(app->status_line().cget("-text"), "Sanitized: removed " + removed + ".");
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[1],
            std::make_pair(std::string("Sanitize PDF"),
                           "Sanitization completed.\n\nRemoved " + removed + "."));
  // The rewritten file must still pass qpdf's structural check.
  EXPECT_TRUE(passes_qpdf_check(*app->session().work()));

  // A second run finds nothing left and says so.
  dialogs->shown.clear();
  dialogs->answers = {true};
  // Nothing is left to remove, so the status line says nothing was found instead of listing
  // removals.
  app->sanitize();
  EXPECT_EQ(app->status_line().cget("-text"),
            "Sanitized: no metadata, embedded files or scripts were found.");
}

// Protect asks for a password twice with masked prompts, and only a matching pair followed by a
// chosen file writes a copy.
TEST_F(DocumentCommandsTest, ProtectAsksTwiceMaskedAndWritesOnlyOnAMatch) {
  open_pages({"Delta"});
  const auto target = files / "locked.pdf";
  const Box mismatch{"Protect PDF", "Passwords do not match."};
  // The prompt and file answers for each case; std::nullopt stands for a cancelled prompt, and an
  // empty files list cancels the save dialog.
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> files;
    std::vector<Box> boxes;  // besides the prompts
  } cases[] = {
      {"cancelled first prompt", {std::nullopt}, {target.string()}, {}},
      {"empty password", {std::string("")}, {target.string()}, {}},
      {"cancelled confirmation", {std::string("pw"), std::nullopt}, {target.string()}, {mismatch}},
      {"different confirmation",
       {std::string("pw"), std::string("pW")},
       {target.string()},
       {mismatch}},
      {"cancelled save dialog", {std::string("pw"), std::string("pw")}, {}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    dialogs->shown.clear();
    dialogs->prompts.clear();
    // Queued answers are used in order; any left unused are replaced on the next pass.
    dialogs->strings = {k.answers.begin(), k.answers.end()};
    dialogs->files = {k.files.begin(), k.files.end()};
    app->protect();
    std::vector<Box> boxes;
    // Only the mismatch box and boxes with other titles are kept, so any other "Protect PDF"
    // notice is left out of the comparison.
    for (const auto& b : dialogs->shown) {
      if (b.first != "Protect PDF" || b.second == mismatch.second) boxes.push_back(b);
    }
    EXPECT_EQ(boxes, k.boxes);
    // In every case, cancelled, empty or mismatched, no file appears at the target path.
    EXPECT_FALSE(fs::exists(target));
    for (const auto& p : dialogs->prompts) EXPECT_TRUE(p.masked);
  }

  dialogs->prompts.clear();
  dialogs->file_requests.clear();
  dialogs->shown.clear();
  // A password with a space in it is accepted whole; both prompts must return it exactly.
  dialogs->strings = {std::string("s3cret pass"), std::string("s3cret pass")};
  dialogs->files = {target.string()};
  app->protect();
  ASSERT_EQ(dialogs->prompts.size(), 2u);
  EXPECT_EQ(dialogs->prompts[0].prompt, "Enter a password for the protected copy:");
  EXPECT_EQ(dialogs->prompts[1].prompt, "Confirm password:");
  ASSERT_EQ(dialogs->file_requests.size(), 1u);
  EXPECT_EQ(dialogs->file_requests[0].title, "Save Protected Copy");
  EXPECT_EQ(dialogs->file_requests[0].default_extension, ".pdf");
  EXPECT_EQ(dialogs->file_requests[0].file_types, (tk::FileTypes{{"PDF", "*.pdf"}}));
  EXPECT_EQ(dialogs->shown.back(), (Box{"Protect PDF", "Encrypted copy created successfully."}));
  // No box may echo any part of the password.
  for (const auto& b : dialogs->shown) EXPECT_EQ(b.second.find("s3cret"), std::string::npos);
  // The copy opens with the right password and fails with a wrong one, so it really is encrypted.
  EXPECT_TRUE(passes_qpdf_check(target, "s3cret pass"));
  EXPECT_FALSE(passes_qpdf_check(target, "wrong"));
  EXPECT_FALSE(app->session().dirty());

  dialogs->strings = {std::string("pw"), std::string("pw")};
  // Writing into a directory that does not exist makes protect fail with a box, while the document
  // stays saved.
  dialogs->files = {(files / "missing" / "dir" / "copy.pdf").string()};
  app->protect();
  EXPECT_EQ(dialogs->shown.back().first, "Protect PDF Failed");
  EXPECT_FALSE(app->session().dirty());
}

// A small damaged file the open accepts (its trailer holds the catalog in place and has no /Size):
// the protected copy is one, and sanitizing it succeeds.
TEST_F(DocumentCommandsTest, DamagedTrailerFileIsProtectedAndSanitized) {
  start();
  const auto file = files / "sizeless.pdf";
  // The bytes come from a fixture with a trailer that holds the catalog in place and has no /Size
  // entry.
  write_bytes(file, direct_root_without_size_pdf());
  app->load_document(file.string());
  settle(150);
  ASSERT_TRUE(app->session().work());
  EXPECT_TRUE(passes_qpdf_check(*app->session().work()));

  const auto target = files / "locked.pdf";
  // Both prompts get the same password and the file dialog returns the target, so the copy is
  // written.
  dialogs->strings = {std::string("pw"), std::string("pw")};
  dialogs->files = {target.string()};
  app->protect();
  EXPECT_EQ(dialogs->shown.back(), (Box{"Protect PDF", "Encrypted copy created successfully."}));
  EXPECT_TRUE(passes_qpdf_check(target, "pw"));
  EXPECT_FALSE(passes_qpdf_check(target, "wrong"));

  dialogs->shown.clear();
  dialogs->answers = {true};
  // Sanitizing runs on the loaded work copy of the damaged file; the file must pass qpdf's check
  // afterwards and keep its page text.
  app->sanitize();
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[1].first, "Sanitize PDF");
  EXPECT_TRUE(passes_qpdf_check(*app->session().work()));
  EXPECT_EQ(text_of(0), "Sizeless");
}

// Marks turn with their page, and each turn is worked out on the page as it is shown at that
// moment.
TEST_F(DocumentCommandsTest, RotateTwiceTurnsAHalfTurnAndMarksTurnWithThePage) {
  open_pages({"Epsilon", "Zeta"});
  app->session().mark_redaction(0, {10, 20, 30, 40});
  app->session().mark_redaction(1, {1, 2, 3, 4});
  // Only page index 0 turns; the mark on page index 1 keeps its coordinates.
  app->rotate(90);
  EXPECT_EQ(stored_rotation(0), 90);
  EXPECT_TRUE(app->session().dirty());
  EXPECT_EQ(app->page(), 0);
  // After a quarter turn the shown width is the page's 792-point height, scaled by the render
  // scale and rounded up.
  EXPECT_EQ(app->view().width(), static_cast<int>(std::ceil(792 * app->render_scale())))
      << "the view shows the turned page";
  // A quarter turn clockwise of the 612 x 792 page as shown: (x, y) -> (792 - y, x).
  EXPECT_EQ(app->session().redactions().for_page(0), (std::vector<PageRect>{{772, 10, 752, 30}}));
  EXPECT_EQ(app->session().redactions().for_page(1), (std::vector<PageRect>{{1, 2, 3, 4}}));
  app->rotate(90);
  EXPECT_EQ(stored_rotation(0), 180);
  // The second turn maps the shown page, now 792 x 612, by (x, y) -> (612 - y, x): (772, 10)
  // becomes (602, 772), and (752, 30) becomes (582, 752). The corners are mapped as they stand,
  // with no reordering.
  EXPECT_EQ(app->session().redactions().for_page(0), (std::vector<PageRect>{{602, 772, 582, 752}}));

  app->go_to_page(1);
  app->rotate(-90);
  app->rotate(-90);
  // Two left turns store -180 rather than folding it to 180.
  EXPECT_EQ(stored_rotation(1), -180);
  // A left turn maps (x, y) -> (y, W - y... ) as shown: with W = 612, (1, 2) becomes (2, 611) and
  // (3, 4) becomes (4, 609); with the turned width of 792, these become (611, 790) and (609, 788).
  EXPECT_EQ(app->session().redactions().for_page(1), (std::vector<PageRect>{{611, 790, 609, 788}}));
  EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(DocumentCommandsTest, DeletePageAsksKeepsThePageInRangeAndMovesMarks) {
  open_pages({"Only"});
  // On a one-page document the command returns at once, with no question and no box.
  app->delete_page();
  EXPECT_TRUE(dialogs->shown.empty()) << "the last page is never deleted or asked about";
  EXPECT_EQ(app->session().backend().page_count(), 1);

  open_pages({"One", "Two", "Three"});
  app->session().mark_redaction(0, {0, 0, 1, 1});
  app->session().mark_redaction(1, {1, 1, 2, 2});
  app->session().mark_redaction(2, {2, 2, 3, 3});
  // Saved with the marks pending: only an edit makes the document unsaved again.
  app->session().save();
  // The middle page of three is deleted, so the mark of the page after it has to shift down one
  // index.
  app->go_to_page(1);
  dialogs->answers = {false};
  app->delete_page();
  // A declined question leaves all three pages and the saved state as they were.
  EXPECT_EQ(dialogs->shown.back(), (Box{"Delete", "Delete this page?"}));
  EXPECT_EQ(app->session().backend().page_count(), 3);
  EXPECT_FALSE(app->session().dirty());

  dialogs->answers = {true};
  app->delete_page();
  EXPECT_EQ(app->session().backend().page_count(), 2);
  // The page after the deleted one takes its index, so the current page stays 1.
  EXPECT_EQ(app->page(), 1);
  EXPECT_TRUE(app->session().dirty());
  // The mark of the deleted page is gone and the third page's mark now sits at index 1.
  EXPECT_EQ(app->session().redactions().for_page(0), (std::vector<PageRect>{{0, 0, 1, 1}}));
  EXPECT_EQ(app->session().redactions().for_page(1), (std::vector<PageRect>{{2, 2, 3, 3}}));
  EXPECT_TRUE(app->session().redactions().for_page(2).empty());

  dialogs->answers = {true};
  // Deleting the last page moves the view back one page, so the current page stays within range.
  app->delete_page();  // the current page is the last one
  EXPECT_EQ(app->page(), 0);
  EXPECT_EQ(app->session().backend().page_count(), 1);
  EXPECT_NE(text_of(0).find("One"), std::string::npos);
}

// Deleting page index 0 keeps the current page at 0, which now shows the former second page.
TEST_F(DocumentCommandsTest, DeletingTheFirstPageShowsTheFormerSecond) {
  open_pages({"One", "Two", "Three"});
  dialogs->answers = {true};
  app->delete_page();
  EXPECT_EQ(app->page(), 0);
  EXPECT_NE(text_of(0).find("Two"), std::string::npos);
}

// Content that cannot be read keeps everything it might name, the removed page's image among
// it: the boxes say so instead of promising a removal.
TEST_F(DocumentCommandsTest, BoxesSayWhenObjectsOfTheRemovedPageMayRemain) {
  start();
  const auto file = files / "unreadable.pdf";
  // The fixture makes another page's content unreadable, so trimming has to keep every object that
  // content might name.
  write_unreadable_neighbour_pdf(file, true);
  app->load_document(file.string());
  settle(150);
  dialogs->answers = {true};
  app->delete_page();
  // One box is the question and the other is the notice that objects may remain.
  ASSERT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(dialogs->shown[1],
            (Box{"Delete Page",
                 "Objects that the deleted page used may still be in the file: content of another "
                 "page could not be read, so everything it names was kept."}));

  redact_first_page_of(file);
  // Boxes are not cleared between the two commands, so the redaction's question and report are
  // entries 2 and 3.
  ASSERT_EQ(dialogs->shown.size(), 4u);
  EXPECT_EQ(dialogs->shown[3].first, "Secure Redaction");
  EXPECT_NE(dialogs->shown[3].second.find(
                "\n\nObjects that the redacted page used may still be in the file: content of "
                "another page could not be read, so everything it names was kept."),
            std::string::npos);
}

TEST_F(DocumentCommandsTest, DeletePageShowsNoBoxWhenTheTrimmingIsSure) {
  start();
  const auto file = files / "borrowing.pdf";
  write_borrowing_pdf(file, BorrowingContent::type3_font);
  app->load_document(file.string());
  settle(150);
  dialogs->answers = {true};
  // With a Type 3 font shared between pages, trimming can still be sure of what to keep, so only
  // the question is shown.
  app->delete_page();
  EXPECT_EQ(dialogs->shown, (std::vector<Box>{{"Delete", "Delete this page?"}}));
}

}  // namespace
}  // namespace paperwren::testing
