// The Fill Form dialog: a card per field, Apply Fields filling and flattening them.
#include "app/tools/form_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/renderer/renderer.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

// Builds each test on AppTest; open_form writes a form PDF from field specs and loads it, and the
// helpers read the Fill Form dialog's widgets by Tk path.
class FormDialogTest : public AppTest {
 protected:
  // Starts the app, writes `pages` blank pages plus the given fields to form.pdf, loads it, and
  // settles so the load finishes before the test opens the dialog.
  void open_form(std::vector<FieldSpec> fields, int pages = 1) {
    start();
    FormSpec spec;
    // A field's page index refers into this list, so a field placed on page index 1 needs pages =
    // 2.
    spec.pages.assign(static_cast<size_t>(pages), PageSpec{});
    spec.fields = std::move(fields);
    const auto file = files / "form.pdf";
    write_form_pdf(file, spec);
    app->load_document(file.string());
    settle(150);
  }

  // Tk's winfo exists answers "1" only while the dialog's toplevel is present.
  bool dialog_open() { return call({"winfo", "exists", FormDialog::WINDOW}) == "1"; }
  // Cards sit inside a frame on the dialog's scrolled canvas and are numbered from 0; in these
  // tests they follow the order the fields were given.
  std::string card(int i) {
    return std::string(FormDialog::WINDOW) + ".shell.canvas.form.card" + std::to_string(i);
  }
  std::string status_text() { return app->status_line().cget("-text"); }
};

// A FieldSpec with only a name and a value and no widget is added here, so it has no box on any
// page to fill or flatten into.
FieldSpec orphan_field(const std::string& name) {
  FieldSpec f;
  f.name = name;
  f.value = "(kept)";
  return f;
}

// Expects one card per field, in field order; orphan_field "notes" has no widget of its own and
// still gets a card that names Page 1. The check box sits on page index 1 and its detail reads
// "Page 2", so page numbers in detail lines count from 1.
TEST_F(FormDialogTest, ShowsACardPerFieldWithDisplayNameAndPageLine) {
  open_form({text_field("first_name", 0, {100, 700, 300, 720}, "(Ann)"),
             check_box("agree", 1, {100, 600, 120, 620}, "/On", "/On"), orphan_field("notes")},
            2);
  // forms() opens the dialog, and settle() lets Tk build the cards before they are read.
  app->forms();
  settle();
  ASSERT_TRUE(dialog_open());
  EXPECT_EQ(call({"wm", "title", FormDialog::WINDOW}), "Paperwren \u2022 Fill Form");
  // The dialog is transient for the main window "." and holds the grab, so it is modal.
  EXPECT_EQ(call({"wm", "transient", FormDialog::WINDOW}), ".");
  EXPECT_EQ(call({"grab", "current"}), FormDialog::WINDOW);

  // Captions come from the field name ("first_name" gives "First Name"). Details give the raw name
  // and the page. A text value loses its PDF string parentheses ("(Ann)" shows as "Ann"), while a
  // check box keeps its state name "/On".
  const struct {
    const char* caption;
    const char* detail;
    const char* value;
    bool check;
  } cards[] = {
      {"First Name", "first_name  \u2022  Page 1", "Ann", false},
      {"Agree", "agree  \u2022  Page 2", "/On", true},
      {"Notes", "notes  \u2022  Page 1", "kept", false},
  };
  // The form frame must hold exactly one child per field, with no extra widgets.
  EXPECT_EQ(
      tk->call_list({"winfo", "children", std::string(FormDialog::WINDOW) + ".shell.canvas.form"})
          .size(),
      std::size(cards));
  for (int i = 0; i < static_cast<int>(std::size(cards)); ++i) {
    const auto& k = cards[i];
    SCOPED_TRACE(k.detail);
    EXPECT_EQ(widget(card(i) + ".caption").cget("-text"), k.caption);
    EXPECT_EQ(widget(card(i) + ".detail").cget("-text"), k.detail);
    // Check boxes are read through .row.check and its -variable, text fields through .entry and
    // its -textvariable.
    const auto input = widget(card(i) + (k.check ? ".row.check" : ".entry"));
    const std::string variable = input.cget(k.check ? "-variable" : "-textvariable");
    EXPECT_EQ(tk->get_var(variable), k.value);
    if (k.check) {
      // The on-value is the widget's own on-state, and the off-value is always "/Off".
      EXPECT_EQ(input.cget("-onvalue"), "/On");
      EXPECT_EQ(input.cget("-offvalue"), "/Off");
    }
  }
  // vals() holds one Tk variable per distinct field name, and here all three names differ.
  EXPECT_EQ(app->form_dialog()->vals().size(), std::size(cards));
}

// Two fields named "dup" each get a card; because vals() is keyed by name, only the variable of
// the later card is applied.
TEST_F(FormDialogTest, RepeatedNamesGetACardEachAndTheLaterCardsValueCounts) {
  open_form({text_field("dup", 0, {100, 700, 300, 720}, "(one)")});
  // The dialog is built straight from field entries (name, value, type, page index) instead of
  // through forms(), so both entries can share one name.
  FormDialog dialog(*app, {{"dup", "one", "/Tx", 0}, {"dup", "two", "/Tx", 0}});
  settle();
  EXPECT_EQ(widget(card(0) + ".detail").cget("-text"), "dup  \u2022  Page 1");
  EXPECT_EQ(widget(card(1) + ".detail").cget("-text"), "dup  \u2022  Page 1");
  ASSERT_EQ(dialog.vals().size(), 1u);
  // The single vals() entry is bound to the second card's entry, so go() writes "two" and "one"
  // never reaches the page.
  EXPECT_EQ(dialog.vals().at("dup").name(), widget(card(1) + ".entry").cget("-textvariable"));
  dialog.go();
  EXPECT_NE(page_text(*app->session().work(), 0).find("two"), std::string::npos);
  EXPECT_EQ(page_text(*app->session().work(), 0).find("one"), std::string::npos);
}

// Apply writes the edited values, flattens the widgets into page content, marks the session dirty,
// reports on the status line and closes the dialog.
TEST_F(FormDialogTest, ApplyFieldsFillsFlattensAndCloses) {
  open_form({text_field("first_name", 0, {100, 700, 300, 720}, "(Ann)"),
             check_box("agree", 0, {100, 600, 120, 620}, "/On")});
  app->forms();
  settle();
  // Setting the entry's variable stands in for typing into it.
  tk->set_var(widget(card(0) + ".entry").cget("-textvariable"), "Zoe Quill");
  // Invoking the check button ticks it, which sets its variable to the on-value.
  call({card(1) + ".row.check", "invoke"});
  call({std::string(FormDialog::WINDOW) + ".footer.apply", "invoke"});
  settle();

  EXPECT_FALSE(dialog_open());
  EXPECT_TRUE(app->session().dirty());
  EXPECT_EQ(status_text(), "Form fields filled and flattened into the PDF.");
  // After flattening, page 0 has no form widgets left, and the value survives only as page text.
  EXPECT_TRUE(app->session().backend().form_widgets(0).empty())
      << "filled widgets are flattened away";
  EXPECT_NE(page_text(*app->session().work(), 0).find("Zoe Quill"), std::string::npos);
  EXPECT_TRUE(dialogs->warnings.empty());
}

// button_form has two fillable fields and three push buttons; only the two fields get cards (card2
// does not exist). Applying leaves the three buttons on the page as widgets, in the order listed,
// and shows no message box.
TEST_F(FormDialogTest, PushButtonsGetNoCardAndStayOnThePage) {
  start();
  const auto file = files / "buttons.pdf";
  write_form_pdf(file, button_form());
  app->load_document(file.string());
  settle(150);
  app->forms();
  settle();
  ASSERT_TRUE(dialog_open());
  EXPECT_EQ(widget(card(0) + ".detail").cget("-text"), "Name  \u2022  Page 1");
  EXPECT_EQ(widget(card(1) + ".detail").cget("-text"), "Agree  \u2022  Page 1");
  EXPECT_EQ(call({"winfo", "exists", card(2)}), "0");
  call({std::string(FormDialog::WINDOW) + ".footer.apply", "invoke"});
  settle();
  EXPECT_FALSE(dialog_open());
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_EQ(status_text(), "Form fields filled and flattened into the PDF.");
  std::vector<std::string> left;
  for (const auto& w : app->session().backend().form_widgets(0)) left.push_back(w.name);
  EXPECT_EQ(left, (std::vector<std::string>{"B.Reset", "B.Print", "B.Submit"}));
}

// The note's value holds PDF escapes for CR and CR LF, so it is three lines. The list's value is
// an array of two chosen items, and each is painted on its own line.
TEST_F(FormDialogTest, ListChoicesAndCarriageReturnsArePaintedLineByLine) {
  FieldSpec note = text_field("note", 0, {100, 600, 300, 700}, "(One\\rTwo\\r\\nThree)");
  note.extra = MULTILINE_FLAG;
  open_form({multi_select_list("pick", 0, {100, 400, 300, 480}, "[(Ipsum) (Amet)]"), note});
  app->forms();
  settle();
  call({std::string(FormDialog::WINDOW) + ".footer.apply", "invoke"});
  settle();
  EXPECT_FALSE(dialog_open());
  EXPECT_TRUE(dialogs->warnings.empty());
  // Lines from the top of the page: the note's three, then the list's two choices.
  std::map<long, std::string> lines;
  // Rendered characters are grouped by their rounded y0. Spaces, newlines and non-ASCII glyphs are
  // skipped, and the map keeps the rows in order of increasing y.
  for (const auto& c : RenderDocument(*app->session().work()).page_text(0)) {
    if (c.code == U' ' || c.code == U'\n' || c.code > 0x7f) continue;
    lines[std::lround(c.y0)] += static_cast<char>(c.code);
  }
  std::vector<std::string> shown;
  for (const auto& [y, text] : lines) shown.push_back(text);
  // The note at user y 600..700 lies above the list at 400..480, so its lines come first.
  EXPECT_EQ(shown, (std::vector<std::string>{"One", "Two", "Three", "Ipsum", "Amet"}));
}

// check_box takes the on-state and then the value. "marked" has the value "/Yes", which is not its
// on-state "/On", yet its variable reads "/On". "unset" has no value, so its variable is empty and
// the box shows unticked.
TEST_F(FormDialogTest, CheckBoxesUseTheirOwnOnStateAndGroupsOfferEachState) {
  open_form({check_box("on_box", 0, {100, 700, 120, 720}, "/On", "/On"),
             check_box("marked", 0, {150, 700, 170, 720}, "/On", "/Yes"),
             check_box("unset", 0, {200, 700, 220, 720}, "/On"),
             radio_group("size", 0,
                         {{"/Small", {100, 600, 120, 620}},
                          {"/Medium", {150, 600, 170, 620}},
                          {"/Large", {200, 600, 220, 620}}},
                         "/Small")});
  app->forms();
  settle();
  const auto check = [&](int i) { return widget(card(i) + ".row.check"); };
  // Reads the Tk variable that the given widget is bound through.
  const auto value = [&](const tk::Widget& w) { return tk->get_var(w.cget("-variable")); };
  // Ticked exactly when the variable holds the button's on-value.
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(check(i).cget("-onvalue"), "/On");
    EXPECT_EQ(value(check(i)), "/On");
  }
  EXPECT_EQ(value(check(2)), "");
  call({check(2).path(), "invoke"});
  EXPECT_EQ(value(check(2)), "/On") << "ticking writes the box's own on-state";

  // The group: one choice per state, and none of its own for choosing nothing.
  const std::vector<std::string> states = {"/Small", "/Medium", "/Large"};
  // The .row frame holds exactly one radio button per state, with no extra choice for "nothing
  // chosen".
  ASSERT_EQ(widget(card(3) + ".row").children().size(), states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    const auto choice = widget(card(3) + ".row.choice" + std::to_string(i));
    EXPECT_EQ(choice.cget("-value"), states[i]);
    // Each radio button's label is its state name without the leading slash ("/Medium" gives
    // "Medium").
    EXPECT_EQ(choice.cget("-text"), states[i].substr(1));
  }
  EXPECT_EQ(value(widget(card(3) + ".row.choice0")), "/Small");
  // Choosing Medium and applying should mark only that button among the three radio buttons.
  call({card(3) + ".row.choice1", "invoke"});
  call({std::string(FormDialog::WINDOW) + ".footer.apply", "invoke"});
  settle();
  EXPECT_TRUE(dialogs->warnings.empty());

  // Marks in the three boxes and in the Medium button only (display x 3 points into each).
  std::vector<double> marks;
  for (const auto& c : RenderDocument(*app->session().work()).page_text(0)) {
    if (c.code == U'X') marks.push_back(std::round(c.x0));
  }
  // The boxes at x 100, 150 and 200 give marks at 103, 153 and 203, and the Medium button at x 150
  // adds the last 153.
  EXPECT_EQ(marks, (std::vector<double>{103, 153, 203, 153}));
  // After Apply, the written file must also pass the qpdf structure check.
  EXPECT_TRUE(passes_qpdf_check(*app->session().work()));
}

// The value "(Ann)" is set on a grandchild of the nested form's first field. Cards list the three
// text fields and then the radio group, each under its full name on page 1.
TEST_F(FormDialogTest, NestedFormGetsACardPerFieldAndFillsEachInItsOwnWidget) {
  start();
  FormSpec spec = nested_form();
  // The path kids[0].kids[0] reaches the innermost field, so its value must show on the first
  // card.
  spec.fields[0].kids[0].kids[0].value = "(Ann)";
  const auto file = files / "nested.pdf";
  write_form_pdf(file, spec);
  app->load_document(file.string());
  settle(150);
  app->forms();
  settle();
  const auto& names = NESTED_TEXT_FIELDS;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(widget(card(i) + ".detail").cget("-text"), names[i] + "  \u2022  Page 1");
  }
  EXPECT_EQ(widget(card(3) + ".detail").cget("-text"),
            std::string(NESTED_RADIO) + "  \u2022  Page 1");
  // Only the second text field and the second radio choice change; Apply must put each into its
  // own widget's box.
  tk->set_var(widget(card(1) + ".entry").cget("-textvariable"), "Quill");
  call({card(3) + ".row.choice1", "invoke"});
  call({std::string(FormDialog::WINDOW) + ".footer.apply", "invoke"});
  settle();
  EXPECT_TRUE(dialogs->warnings.empty());
  EXPECT_TRUE(app->session().backend().form_widgets(0).empty());

  // Each value in its own field's box (display y = 792 - user y), the mark in the Married button.
  const auto chars = RenderDocument(*app->session().work()).page_text(0);
  // Returns the first rendered character with the given code, or a default TextChar when there is
  // none, so a missing glyph fails the checks below instead of reading past the end.
  const auto first_at = [&](char32_t code) {
    auto it =
        std::find_if(chars.begin(), chars.end(), [&](const TextChar& c) { return c.code == code; });
    return it == chars.end() ? TextChar{} : *it;
  };
  // 'A' must sit within 8 units of display y 92, the top of the field at user y 700. 'Q' must sit
  // near 142, from user y 650.
  EXPECT_NEAR(first_at(U'A').y1, 792 - 700, 8);
  EXPECT_NEAR(first_at(U'Q').y1, 792 - 650, 8);
  EXPECT_NEAR(first_at(U'X').x0, 153, 1);
  EXPECT_TRUE(passes_qpdf_check(*app->session().work()));
}

TEST_F(FormDialogTest, PasswordEntriesAreMasked) {
  auto pin = text_field("pin", 0, {100, 700, 300, 720}, "(1234)");
  pin.extra = PASSWORD_FLAG;
  open_form({pin, text_field("city", 0, {100, 600, 300, 620})});
  app->forms();
  settle();
  // A password-flagged field masks its entry with a bullet, and a plain field has an empty -show.
  EXPECT_EQ(widget(card(0) + ".entry").cget("-show"), "\u2022");
  EXPECT_EQ(widget(card(1) + ".entry").cget("-show"), "");
}

// The two orphan fields have no widget to fill. Apply still writes and closes, then shows one
// "Forms" warning that lists the unfilled names in order, and the status line counts them.
TEST_F(FormDialogTest, NamesLeftUnfilledAreWarnedOf) {
  open_form({text_field("city", 0, {100, 700, 300, 720}), orphan_field("notes"),
             orphan_field("zip_code")});
  app->forms();
  settle();
  call({std::string(FormDialog::WINDOW) + ".footer.apply", "invoke"});
  settle();
  EXPECT_FALSE(dialog_open());
  ASSERT_EQ(dialogs->warnings, std::vector<std::string>{"Forms"});
  EXPECT_EQ(dialogs->shown.back().second, "Some fields could not be filled: notes, zip_code");
  // The document did change, and the status line says so.
  EXPECT_EQ(status_text(), "Form fields filled and flattened into the PDF; 2 could not be filled.");
}

// With no document, forms() shows nothing at all. With a document that has no fields, it shows one
// "Forms" message box and no dialog.
TEST_F(FormDialogTest, NoDocumentOrNoFieldsOpensNoDialog) {
  start();
  app->forms();
  EXPECT_FALSE(dialog_open());
  EXPECT_TRUE(dialogs->shown.empty());

  // A single blank page with no fields at all.
  open_document({PageSpec{}});
  app->forms();
  EXPECT_FALSE(dialog_open());
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0],
            (std::pair<std::string, std::string>{
                "Forms", "No interactive AcroForm fields were detected in this PDF."}));
}

// Cancel throws away the typed change: the work file keeps the same bytes and the session is not
// marked dirty.
TEST_F(FormDialogTest, CancelClosesWithoutWriting) {
  open_form({text_field("city", 0, {100, 700, 300, 720}, "(Oslo)")});
  const auto before = read_bytes(*app->session().work());
  app->forms();
  settle();
  tk->set_var(widget(card(0) + ".entry").cget("-textvariable"), "Bergen");
  call({std::string(FormDialog::WINDOW) + ".footer.cancel", "invoke"});
  settle();
  EXPECT_FALSE(dialog_open());
  EXPECT_EQ(read_bytes(*app->session().work()), before);
  EXPECT_FALSE(app->session().dirty());
}

// A form as designers make them: cards named as the form names its fields, a radio group with no
// button chosen until the user chooses one, and a field of several lines given several lines.
TEST_F(FormDialogTest, CardsReadLikeTheForm) {
  // Besides the four nested cards, this adds a field whose /TU text becomes its caption and a
  // multiline field whose "[1]" suffix is dropped from its caption.
  start();
  FormSpec spec = nested_form();
  FieldSpec described = text_field("f2_01[0]", 0, {100, 400, 300, 420});
  described.extra = "/TU (Your first name and middle initial)";
  FieldSpec notes = text_field("Notes[1]", 0, {100, 200, 300, 380}, "(line one)");
  notes.extra = MULTILINE_FLAG;
  spec.fields.push_back(described);
  spec.fields.push_back(notes);
  const auto file = files / "designed.pdf";
  write_form_pdf(file, spec);
  app->load_document(file.string());
  settle(150);
  app->forms();
  settle();

  // Each card by the raw name its detail line starts with.
  std::map<std::string, std::string> cards;
  // Cards are walked from 0 until a path does not exist. Each is keyed by the raw name, which is
  // its detail text before the separator.
  for (int i = 0; widget(card(i)).exists(); ++i) {
    const std::string detail = widget(card(i) + ".detail").cget("-text");
    cards[detail.substr(0, detail.find("  \u2022"))] = card(i);
  }
  // The four nested cards plus the two added fields make six.
  ASSERT_EQ(cards.size(), 6u);
  const std::pair<std::string, std::string> labels[] = {
      {NESTED_TEXT_FIELDS[0], "F1 01"},
      {NESTED_TEXT_FIELDS[2], "F1 03"},
      {NESTED_RADIO, "C1 1"},
      {"f2_01[0]", "Your first name and middle initial"},
      {"Notes[1]", "Notes"},
  };
  for (const auto& [name, label] : labels) {
    EXPECT_EQ(widget(cards.at(name) + ".caption").cget("-text"), label) << name;
  }

  // The radio group: the variable matches no button, neither as a value nor as "mixed".
  const std::string group = cards.at(NESTED_RADIO);
  const auto choices = widget(group + ".row").children();
  ASSERT_EQ(choices.size(), NESTED_BUTTONS.size());
  // In Tk a radio button looks selected when the variable equals its -value, and looks mixed when
  // it equals its -tristatevalue. The group's variable must match neither, so every button shows
  // as unchosen.
  const std::string chosen = tk->get_var(choices[0].cget("-variable"));
  for (const auto& choice : choices) {
    EXPECT_NE(choice.cget("-value"), chosen);
    EXPECT_NE(choice.cget("-tristatevalue"), chosen);
  }

  // Several lines for the notes, handed over as typed.
  const tk::Widget text(tk.get(), cards.at("Notes[1]") + ".text");
  ASSERT_TRUE(text.exists());
  EXPECT_EQ(call({"winfo", "class", text.path()}), "Text");
  // "end-1c" leaves out the newline that Tk always keeps at the end of a Text widget.
  EXPECT_EQ(text.call({"get", "1.0", "end-1c"}), "line one");
  text.call({"insert", "end", "\nline two"});
  const auto fields = app->session().backend().form_fields();
  const auto notes_info = std::find_if(fields.begin(), fields.end(),
                                       [](const auto& f) { return f.name == "Notes[1]"; });
  ASSERT_NE(notes_info, fields.end());
  EXPECT_TRUE(notes_info->multiline);
  FormDialog* dialog = app->form_dialog();
  // go() reads the Text widget's contents into the field's variable, so the inserted second line
  // is applied along with the first.
  dialog->go();
  settle();
  EXPECT_EQ(dialog->vals().at("Notes[1]").get(), "line one\nline two");
  EXPECT_TRUE(dialogs->warnings.empty());
}

// The wheel scrolls only the card canvas and never the page view. Each event must move the list as
// far as the matching unit scroll does.
TEST_F(FormDialogTest, WheelScrollsTheCardListOnly) {
  std::vector<FieldSpec> fields;
  // Fourteen fields make the list taller than the dialog, so it can scroll.
  for (int i = 0; i < 14; ++i) {
    fields.push_back(
        text_field("field_" + std::to_string(i), 0, {100, 40.0 + 50 * i, 300, 60.0 + 50 * i}));
  }
  open_form(fields);
  app->forms();
  settle();
  const std::string canvas = app->form_dialog()->canvas().path();
  const std::string page_view = app->page_canvas().call({"yview"});
  // Resets the view to 0.3, sends the event (with -delta only when it is nonzero), and returns the
  // top fraction of yview.
  const auto top_after = [&](const std::string& event, int delta) {
    call({canvas, "yview", "moveto", "0.3"});
    generate(
        canvas, event,
        delta ? std::vector<std::pair<std::string, std::string>>{{"-delta", std::to_string(delta)}}
              : std::vector<std::pair<std::string, std::string>>{});
    return tk->split_list(call({canvas, "yview"})).at(0);
  };
  // The reference: from the same 0.3 start, scroll by a whole number of units.
  const auto top_by_units = [&](int units) {
    call({canvas, "yview", "moveto", "0.3"});
    call({canvas, "yview", "scroll", std::to_string(units), "units"});
    return tk->split_list(call({canvas, "yview"})).at(0);
  };
  // If zero units and two units give the same top, the list is too short and every case below
  // would pass trivially.
  ASSERT_NE(top_by_units(0), top_by_units(2)) << "the list must be long enough to scroll";
  const struct {
    const char* event;
    int delta;
    int units;
  } cases[] = {{"<MouseWheel>", 120, -1},
               {"<MouseWheel>", -240, 2},
               {"<MouseWheel>", 60, -1},
               {"<Button-4>", 0, -1},
               {"<Button-5>", 0, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.event) + " " + std::to_string(k.delta));
    EXPECT_EQ(top_after(k.event, k.delta), top_by_units(k.units));
  }
  EXPECT_EQ(app->page_canvas().call({"yview"}), page_view)
      << "the page behind the dialog does not scroll";
}

}  // namespace
}  // namespace paperwren::testing
