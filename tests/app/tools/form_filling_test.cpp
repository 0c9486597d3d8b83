// Click-to-fill: a press on a widget of the shown page edits that field.
#include <algorithm>
#include <cmath>

#include "app/model/form_widgets.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

// Each open_form call starts the app only if it is not running yet, and writes a fresh numbered
// file (form1.pdf, form2.pdf, ...). That lets a test load several forms in turn, as the check-box
// case loop does.
class ClickToFillTest : public AppTest {
 protected:
  void open_form(const FormSpec& spec) {
    if (!app) start();
    const auto file = files / ("form" + std::to_string(++documents_) + ".pdf");
    write_form_pdf(file, spec);
    app->load_document(file.string());
    settle(150);
  }
  void open_form(std::vector<FieldSpec> fields) {
    FormSpec spec;
    spec.fields = std::move(fields);
    open_form(spec);
  }

  // A press on the page canvas at page point (x, y) of the page as shown.
  tk::Event press_at(double x, double y) {
    const double left = std::stod(app->page_canvas().call({"canvasx", "0"}));
    const double top = std::stod(app->page_canvas().call({"canvasy", "0"}));
    tk::Event e;
    e.x = static_cast<int>(std::lround(app->view().margin() + x * app->render_scale() - left));
    e.y = static_cast<int>(std::lround(app->view().margin() + y * app->render_scale() - top));
    e.widget = app->page_canvas().path();
    return e;
  }

  // Whether the window turns pointer positions into page points at all.
  bool pointer_conversion_missing() { return !app->pt(press_at(10, 10)).has_value(); }

  // Returns "<missing>" when no field has that name, which keeps it apart from a field whose value
  // is empty.
  std::string value_of(const std::string& name) {
    for (const auto& f : app->session().backend().form_fields()) {
      if (f.name == name) return f.value;
    }
    return "<missing>";
  }

  std::string status_text() { return app->status_line().cget("-text"); }

  // True when any message box so far carried the title "Form Update Failed".
  bool update_failed() {
    return std::any_of(dialogs->shown.begin(), dialogs->shown.end(),
                       [](const auto& box) { return box.first == "Form Update Failed"; });
  }

  // Counts the documents written so far, for the numbered file names.
  int documents_ = 0;
};

#define REQUIRE_POINTER_CONVERSION() \
  ASSERT_FALSE(pointer_conversion_missing()) << "a press on the page gives no page point"

// Widget rectangles (PDF user space) on an upright 612 x 792 page; the point (x, y) of the
// page as shown is y flipped: top = 792 - y2.
TEST_F(ClickToFillTest, TextFieldAsksWithItsDisplayNameAndWritesTheAnswer) {
  // The field spans user y 500..520, which shows at 272..292 (792 - 520 = 272), so y 282 presses
  // its middle.
  open_form({text_field("full_name", 0, {100, 500, 300, 520}, "(Old)")});
  REQUIRE_POINTER_CONVERSION();
  // strings queues the scripted answers to the next prompts.
  dialogs->strings = {std::string("Alice Smith")};

  EXPECT_TRUE(app->edit_form_field_at(press_at(200, 282)));

  ASSERT_EQ(dialogs->prompts.size(), 1u);
  EXPECT_EQ(dialogs->prompts[0].title, "Fill PDF Field");
  EXPECT_EQ(dialogs->prompts[0].prompt, "Full Name");
  // The initial text is the old value without its PDF parentheses, and the prompt is the display
  // name, not the raw name.
  EXPECT_EQ(dialogs->prompts[0].initial, "Old");
  EXPECT_FALSE(dialogs->prompts[0].masked);
  EXPECT_EQ(value_of("full_name"), "Alice Smith");
  EXPECT_TRUE(app->session().dirty());
  EXPECT_EQ(status_text(), "Updated form field: full_name");
  // Unlike Fill Form's Apply, click-to-fill does not flatten: the widget stays on the page.
  EXPECT_EQ(app->session().backend().form_widgets(0).size(), 1u) << "the widget stays interactive";
}

TEST_F(ClickToFillTest, EmptyAnswerIsWrittenAndCancelChangesNothing) {
  open_form({text_field("city", 0, {100, 500, 300, 520}, "(Oslo)")});
  REQUIRE_POINTER_CONVERSION();
  const std::string before = status_text();

  // std::nullopt answers the prompt as cancelled. The press still counts as handled, but the
  // value, the dirty flag and the status line stay as they were.
  dialogs->strings = {std::nullopt};
  EXPECT_TRUE(app->edit_form_field_at(press_at(150, 290)))
      << "a cancelled prompt still takes the press";
  EXPECT_EQ(value_of("city"), "Oslo");
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(status_text(), before);

  // An empty answer is a real value: it clears the field and marks the session dirty.
  dialogs->strings = {std::string("")};
  EXPECT_TRUE(app->edit_form_field_at(press_at(150, 290)));
  EXPECT_EQ(value_of("city"), "");
  EXPECT_TRUE(app->session().dirty());
}

TEST_F(ClickToFillTest, CheckBoxesToggleWithTheirOwnOnStateNames) {
  // A box whose value equals its own on-state toggles to "/Off". Any other value, including empty
  // and "/Off", toggles to the box's own on-state ("" with "/Agree" gives "/Agree").
  const struct {
    const char* value;
    const char* on;
    const char* after;
  } cases[] = {
      {"", "/Agree", "/Agree"},
      {"/Off", "/On", "/On"},
      {"/Yes", "/Yes", "/Off"},
      {"/Agree", "/Agree", "/Off"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string("value ") + k.value);
    // Each case loads a new document, so no earlier case's toggle carries over.
    open_form({check_box("agree", 0, {100, 600, 120, 620}, k.on, k.value)});
    REQUIRE_POINTER_CONVERSION();
    // The box at user y 600..620 shows at 172..192.
    EXPECT_TRUE(app->edit_form_field_at(press_at(110, 182)));
    EXPECT_TRUE(dialogs->prompts.empty()) << "check boxes toggle without asking";
    const auto widgets = app->session().backend().form_widgets(0);
    ASSERT_EQ(widgets.size(), 1u);
    EXPECT_EQ(widgets[0].value, k.after);
    EXPECT_EQ(status_text(), "Updated form field: agree");
  }
}

// "over" (shown y 232..282) overlaps "under" (272..292). The press at (275, 276) lies in both and
// must prompt for "Over", the field listed later. "swapped" has x and y corners given high before
// low and is still hit at (475, 717).
TEST_F(ClickToFillTest, OverlapAndSwappedCornersAndMisses) {
  open_form({text_field("under", 0, {100, 500, 300, 520}),
             text_field("over", 0, {250, 510, 400, 560}),
             text_field("swapped", 0, {500, 100, 450, 50})});
  REQUIRE_POINTER_CONVERSION();
  const struct {
    double x, y;
    const char* asked;  // nullptr: no widget there
  } cases[] = {
      {275, 276, "Over"}, {150, 282, "Under"}, {475, 717, "Swapped"},
      {50, 50, nullptr},  {700, 900, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.asked ? k.asked : "miss");
    dialogs->prompts.clear();
    // Every hit is answered with cancel, so no case writes a value that could change the next one.
    dialogs->strings = {std::nullopt};
    EXPECT_EQ(app->edit_form_field_at(press_at(k.x, k.y)), k.asked != nullptr);
    if (k.asked) {
      ASSERT_EQ(dialogs->prompts.size(), 1u);
      EXPECT_EQ(dialogs->prompts[0].prompt, k.asked);
    } else {
      EXPECT_TRUE(dialogs->prompts.empty());
    }
  }
}

TEST_F(ClickToFillTest, TurnedPageHitsTheWidgetWhereItIsShown) {
  FormSpec spec;
  spec.pages[0].rotate = 90;
  spec.fields = {check_box("turned", 0, {100, 600, 140, 620})};
  open_form(spec);
  REQUIRE_POINTER_CONVERSION();
  // Turned a quarter clockwise, user (x, y) shows at (y, x): the box spans x 600..620, y 100..140.
  EXPECT_FALSE(app->edit_form_field_at(press_at(120, 182))) << "the unturned position is empty";
  EXPECT_TRUE(app->edit_form_field_at(press_at(610, 120)));
  // The click hits the box where it is shown, and the box ends on "/Yes".
  EXPECT_EQ(app->session().backend().form_widgets(0).at(0).value, "/Yes");
}

// Only the clicked child field changes, and its prompt uses the same caption Fill Form shows. Each
// radio click sets the group's value to that button's own state.
TEST_F(ClickToFillTest, NestedFieldsAreFilledByTheChildClicked) {
  open_form(nested_form());
  REQUIRE_POINTER_CONVERSION();
  const auto& names = NESTED_TEXT_FIELDS;
  // The second text field: user y 650..670 shows at 122..142.
  dialogs->strings = {std::string("Quill")};
  EXPECT_TRUE(app->edit_form_field_at(press_at(200, 132)));
  ASSERT_EQ(dialogs->prompts.size(), 1u);
  EXPECT_EQ(dialogs->prompts[0].prompt, "F1 02") << "named as Fill Form names it";
  EXPECT_EQ(status_text(), "Updated form field: " + names[1]);
  EXPECT_EQ(value_of(names[0]), "");
  EXPECT_EQ(value_of(names[1]), "Quill");
  EXPECT_EQ(value_of(names[2]), "");

  // The radio buttons: user y 500..520 shows at 272..292; each click chooses its own button.
  EXPECT_TRUE(app->edit_form_field_at(press_at(160, 282)));
  EXPECT_EQ(value_of(NESTED_RADIO), "/Married");
  EXPECT_TRUE(app->edit_form_field_at(press_at(210, 282)));
  EXPECT_EQ(value_of(NESTED_RADIO), "/Widowed");
  EXPECT_EQ(status_text(), std::string("Updated form field: ") + NESTED_RADIO);
  EXPECT_EQ(value_of(names[1]), "Quill");
  EXPECT_TRUE(passes_qpdf_check(*app->session().work()));
}

// A click on a push button is taken but only sets a status message: no prompt, no message box, no
// change to the work file, and the session stays clean.
TEST_F(ClickToFillTest, PushButtonsOnlySayThatFormActionsAreNotRun) {
  open_form(button_form());
  REQUIRE_POINTER_CONVERSION();
  const std::string before = read_bytes(*app->session().work());
  // The buttons sit at user y 500..530, shown at 262..292.
  for (const auto& [x, name] :
       {std::pair{140.0, "B.Reset"}, {240.0, "B.Print"}, {340.0, "B.Submit"}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(app->edit_form_field_at(press_at(x, 277)));
    EXPECT_EQ(status_text(), std::string("Paperwren does not run form actions; the button \"") +
                                 name + "\" does nothing here.");
  }
  EXPECT_TRUE(dialogs->prompts.empty());
  EXPECT_TRUE(dialogs->shown.empty()) << "no error box";
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(read_bytes(*app->session().work()), before);

  // The form's other fields fill as usual.
  dialogs->strings = {std::string("Ann")};
  // In the same form, the text field at shown y 82 and the check box at shown y 132 still fill as
  // usual.
  EXPECT_TRUE(app->edit_form_field_at(press_at(200, 82)));
  EXPECT_EQ(value_of("Name"), "Ann");
  EXPECT_TRUE(app->edit_form_field_at(press_at(110, 132)));
  EXPECT_EQ(value_of("Agree"), "/Yes");
  EXPECT_FALSE(update_failed());
}

// There is no AcroForm dictionary, and the check box's widget has its states cleared. A first
// click still sets "/Yes", a second sets "/Off", and no error box appears.
TEST_F(ClickToFillTest, WidgetsWithoutAFormAndCheckBoxesWithoutStatesAreFilled) {
  FormSpec spec;
  spec.fields = {text_field("city", 0, {100, 500, 300, 520}),
                 check_box("agree", 0, {100, 600, 120, 620})};
  spec.fields[1].widgets[0].states.clear();
  spec.acroform = false;
  open_form(spec);
  REQUIRE_POINTER_CONVERSION();
  EXPECT_TRUE(app->edit_form_field_at(press_at(110, 182)));
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_EQ(value_of("agree"), "/Yes");
  dialogs->strings = {std::string("Oslo")};
  EXPECT_TRUE(app->edit_form_field_at(press_at(150, 282)));
  EXPECT_FALSE(update_failed());
  EXPECT_EQ(value_of("city"), "Oslo");
  EXPECT_EQ(status_text(), "Updated form field: city");
  // Clicked again, the drawn box clears.
  EXPECT_TRUE(app->edit_form_field_at(press_at(110, 182)));
  EXPECT_EQ(value_of("agree"), "/Off");
  EXPECT_TRUE(passes_qpdf_check(*app->session().work()));
}

TEST_F(ClickToFillTest, PasswordPromptIsMasked) {
  auto field = text_field("pin", 0, {100, 500, 300, 520}, "(1234)");
  field.extra = PASSWORD_FLAG;
  open_form({field});
  REQUIRE_POINTER_CONVERSION();
  dialogs->strings = {std::string("9876")};
  EXPECT_TRUE(app->edit_form_field_at(press_at(200, 282)));
  ASSERT_EQ(dialogs->prompts.size(), 1u);
  // A password field asks through a masked prompt.
  EXPECT_TRUE(dialogs->prompts[0].masked);
  EXPECT_EQ(value_of("pin"), "9876");
  // The typed digits must not appear anywhere in the page's extracted text.
  EXPECT_EQ(page_text(*app->session().work(), 0).find("9876"), std::string::npos);
}

// Answers the prompt after taking the work copy away, so the update that follows fails.
class VanishingWorkDialogs : public ScriptedDialogs {
 public:
  // The work file's path, set once the form has loaded.
  std::string work;
  std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                        bool masked, const std::string& initial) override {
    // The base call still records the prompt and takes its scripted answer before the file is
    // removed.
    ScriptedDialogs::ask_string(title, prompt, masked, initial);
    fs::remove(work);
    return std::string("new value");
  }
};

TEST_F(ClickToFillTest, FailedUpdateIsShownAndLeavesTheDocumentClean) {
  auto vanishing = std::make_shared<VanishingWorkDialogs>();
  // The scripted dialogs are swapped in before open_form starts the app.
  dialogs = vanishing;
  open_form({text_field("city", 0, {100, 500, 300, 520})});
  REQUIRE_POINTER_CONVERSION();
  vanishing->work = *app->session().work();
  const std::string before = status_text();
  // The press counts as handled even though the write fails. The failure shows a titled box with a
  // message, and leaves the dirty flag and the status line as they were.
  EXPECT_TRUE(app->edit_form_field_at(press_at(150, 290)));
  ASSERT_FALSE(dialogs->shown.empty());
  EXPECT_EQ(dialogs->shown.back().first, "Form Update Failed");
  EXPECT_FALSE(dialogs->shown.back().second.empty());
  EXPECT_FALSE(app->session().dirty());
  EXPECT_EQ(status_text(), before);
}

TEST_F(ClickToFillTest, NothingIsHitWithoutADocument) {
  start();
  tk::Event e;
  e.x = 100;
  e.y = 100;
  // With no document loaded, a press hits nothing and shows no box.
  EXPECT_FALSE(app->edit_form_field_at(e));
  EXPECT_TRUE(dialogs->shown.empty());
}

}  // namespace
}  // namespace paperwren::testing
