// A document with a signed signature field: the first edit asks whether to go on, since any
// rewrite invalidates the signature; No leaves everything as it was.
#include <algorithm>
#include <chrono>
#include <functional>

#include "tests/app/display_fixture.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

using namespace std::chrono_literals;

const std::pair<std::string, std::string> SIGNED_QUESTION{
    "Signed Document",
    "This PDF is digitally signed. Editing it will invalidate the signature. Continue?"};

// The signature dictionary of a detached PKCS#7 signature, as signing tools write it.
const std::string SIGNATURE_VALUE =
    "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
    "/ByteRange [0 100 200 300] /Contents <3082017a06092a864886f70d010702> /M (D:20260101120000Z) "
    ">>";

FieldSpec signature_field(const std::string& name, bool is_signed) {
  FieldSpec field = text_field(name, 0, Box{72, 72, 272, 122}, is_signed ? SIGNATURE_VALUE : "");
  field.type = "/Sig";
  return field;
}

// A signed field whose type sits on its parent and whose value on the terminal kid.
FieldSpec inherited_signature() {
  FieldSpec parent;
  parent.name = "approvals";
  parent.type = "/Sig";
  FieldSpec kid = text_field("manager", 0, Box{300, 72, 500, 122}, SIGNATURE_VALUE);
  kid.type = "";
  parent.kids = {kid};
  return parent;
}

class SignedDocumentTest : public ToolsTest {
 protected:
  void open_with(std::vector<FieldSpec> fields) {
    if (!app) start();
    FormSpec spec;
    spec.pages = {text_page("Contract"), text_page("Annex")};
    spec.fields = std::move(fields);
    spec.fields.push_back(text_field("city", 0, Box{100, 500, 300, 520}, "(Oslo)"));
    const auto file = files / ("signed" + std::to_string(++count_) + ".pdf");
    write_form_pdf(file, spec);
    app->load_document(file.string());
    settle(150);
  }
  int questions() {
    return static_cast<int>(
        std::count(dialogs->shown.begin(), dialogs->shown.end(), SIGNED_QUESTION));
  }
  int count_ = 0;
};

TEST_F(SignedDocumentTest, OnlyASignedSignatureFieldAsks) {
  struct Case {
    const char* name;
    std::vector<FieldSpec> fields;
    bool asks;
  };
  for (const auto& c :
       {Case{"signed", {signature_field("Signature1", true)}, true},
        Case{"type inherited from the parent", {inherited_signature()}, true},
        Case{"empty signature field", {signature_field("Signature1", false)}, false},
        Case{"no signature field", {}, false}}) {
    SCOPED_TRACE(c.name);
    open_with(c.fields);
    dialogs->shown.clear();
    dialogs->answers = {true};
    app->rotate(90);
    EXPECT_EQ(questions(), c.asks ? 1 : 0);
    EXPECT_EQ(app->undo_stack().size(), 1u);
  }
}

TEST_F(SignedDocumentTest, NoLeavesEverythingAndYesIsAskedOnce) {
  open_with({signature_field("Signature1", true)});
  const std::string before = work_bytes();

  // Every kind of edit asks first, and No changes nothing.
  dialogs->answers = {};
  app->rotate(90);
  app->arm("check");
  gesture({300, 300}, {300, 300});
  app->session().mark_redaction(0, {0, 0, 200, 100});
  // Saved with the marks pending: only an edit makes the document unsaved again.
  app->session().save();
  dialogs->answers = {true, false};  // the redaction question, then the signed one
  app->apply_redactions();
  dialogs->answers = {true, false};
  app->delete_page();
  dialogs->strings = {std::string("Bergen")};
  app->arm("select");  // a press on a field fills it
  tk::Event e;
  std::tie(e.x, e.y) = window_xy({200, 282});
  EXPECT_TRUE(app->edit_form_field_at(e));
  EXPECT_EQ(questions(), 5);
  EXPECT_TRUE(dialogs->prompts.empty()) << "declined before the field's prompt";
  EXPECT_EQ(work_bytes(), before);
  EXPECT_TRUE(app->undo_stack().empty());
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(app->session().redactions().for_page(0).size(), 1u);
  EXPECT_EQ(app->session().backend().page_count(), 2);

  // Yes once: this edit and every later one go ahead without asking again.
  dialogs->shown.clear();
  dialogs->answers = {true};
  app->rotate(90);
  app->rotate(90);
  EXPECT_EQ(questions(), 1);
  EXPECT_EQ(app->undo_stack().size(), 2u);
  // Its default is No.
  ASSERT_FALSE(dialogs->defaults_no.empty());
  EXPECT_TRUE(dialogs->defaults_no.back());
}

// A pending redaction mark leaves the file as it is, so the Redact tool asks nothing; a text box
// rewrites the page and asks like every edit, and No keeps the dialog open with its text.
TEST_F(SignedDocumentTest, RedactionMarksAskNothingAndTextBoxesAsk) {
  open_with({signature_field("Signature1", true)});
  const std::string before = work_bytes();
  dialogs->shown.clear();
  app->arm("redactmark");
  gesture({300, 300}, {400, 350});
  EXPECT_EQ(questions(), 0);
  EXPECT_EQ(app->session().redactions().for_page(0).size(), 1u);

  dialogs->answers = {false};
  app->open_text_editor(100, 600, 200, 40);
  const std::string win = dialog("Add Text");
  ASSERT_FALSE(win.empty());
  call({win + ".body", "insert", "1.0", "Witness"});
  call({win + ".add", "invoke"});
  settle();
  EXPECT_EQ(questions(), 1);
  EXPECT_EQ(dialog("Add Text"), win) << "declined: the dialog stays with its text";
  EXPECT_EQ(work_bytes(), before);
  EXPECT_TRUE(app->undo_stack().empty());

  dialogs->answers = {true};
  call({win + ".add", "invoke"});
  settle();
  EXPECT_EQ(questions(), 2);
  EXPECT_EQ(dialog("Add Text"), "");
  ASSERT_EQ(app->undo_stack().size(), 1u);
  EXPECT_EQ(app->undo_stack().back().label, "Text");
}

// Save, Save As and a protected copy write the document as it stands: they neither ask nor
// leave an undo entry, and the first edit still asks.
TEST_F(SignedDocumentTest, WritingTheDocumentElsewhereAsksNothing) {
  open_with({signature_field("Signature1", true)});
  dialogs->shown.clear();
  app->save();
  EXPECT_EQ(app->status_line().cget("-text"), "Saved signed1.pdf");
  dialogs->files = {(files / "copy.pdf").string(), (files / "locked.pdf").string()};
  app->saveas();
  EXPECT_EQ(app->status_line().cget("-text"), "Saved copy.pdf");
  dialogs->strings = {std::string("pw"), std::string("pw")};
  app->protect();
  EXPECT_EQ(app->status_line().cget("-text"), "Protected copy written: locked.pdf.");
  EXPECT_TRUE(passes_qpdf_check(files / "locked.pdf", "pw"));
  EXPECT_EQ(questions(), 0);
  EXPECT_TRUE(app->undo_stack().empty());
  EXPECT_FALSE(app->session().dirty());

  dialogs->answers = {false};
  app->rotate(90);
  EXPECT_EQ(questions(), 1) << "the first edit still asks";
}

class SignedDocumentOnTheDisplayTest : public SignedDocumentTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(display_.ready()) << "no display of the test's own";
    SignedDocumentTest::SetUp();
  }
  PrivateDisplay display_;
};

TEST_F(SignedDocumentOnTheDisplayTest, TheRealQuestionDefaultsToNoAndNoChangesNothing) {
  ASSERT_TRUE(xdo({"version"}));
  // The real question box under real input.
  dialogs = std::make_shared<RealDialogs>(*tk, RealKinds{.questions = true});
  open_with({signature_field("Signature1", true)});
  const std::string before = work_bytes();
  tk::Widget rotate;
  for (const auto& b : app->toolbar().children()) {
    if (widget(b.path() + ".caption").cget("-text") == "Rotate Right") rotate = b;
  }
  ASSERT_TRUE(rotate.valid());

  const auto question = [&] {
    for (const auto& w : descendants(".")) {
      // The toolkit's message box is a toplevel of class Dialog.
      if (call({"winfo", "toplevel", w}) == w && call({"wm", "title", w}) == "Signed Document") {
        return w;
      }
    }
    return std::string();
  };
  bool answered = false, default_no = false;
  std::optional<std::chrono::steady_clock::time_point> seen_at;
  const auto began = std::chrono::steady_clock::now();
  tk::Timer retry, give_up;
  std::function<void()> answer = [&] {
    const std::string box = question();
    if (!box.empty() && call({"winfo", "viewable", box}) == "1" && !seen_at) {
      seen_at = std::chrono::steady_clock::now();
    } else if (seen_at && std::chrono::steady_clock::now() - *seen_at > 400ms) {
      // Placed and drawn by now. No is the button that Return presses; the user clicks it.
      default_no = call({box + ".no", "cget", "-default"}) == "active";
      real_click(screen_center(tk::Widget(tk.get(), box + ".no")));
      answered = true;
      // A box that somehow stays is closed, so the test ends and fails instead of hanging.
      give_up = tk->after(5000, [&, box] {
        if (!question().empty()) call({"set", "::tk::Priv(button)", "yes"});
      });
      return;
    }
    if (std::chrono::steady_clock::now() - began < 10s) retry = tk->after(50, answer);
  };
  retry = tk->after(50, answer);
  ASSERT_TRUE(real_click(screen_center(rotate)));
  const auto end = std::chrono::steady_clock::now() + 12s;
  while (std::chrono::steady_clock::now() < end && !(answered && question().empty())) {
    tk->pump(50ms);
  }
  EXPECT_TRUE(answered) << "the question did not appear";
  EXPECT_TRUE(default_no);
  EXPECT_EQ(questions(), 1);
  EXPECT_EQ(work_bytes(), before);
  EXPECT_TRUE(app->undo_stack().empty());
  EXPECT_FALSE(app->session().dirty());
}

}  // namespace
}  // namespace paperwren::testing
