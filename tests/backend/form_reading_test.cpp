/*
 * Checks what PDFBackend reports for form fields and for their on-page widgets, using PDFs that
 * the fixture writes from a FormSpec. Each test builds a spec, writes it to a file in a temporary
 * directory and opens it through the fixture's backend. It then compares form_fields(), which
 * gives one record per value-holding field, with form_widgets(), which is filtered by page or,
 * with no argument, gives every page. The cases cover qualified names of nested fields, documents
 * read only from their pages, on-states, malformed widgets, radio groups, push buttons, inherited
 * types and multi-selection values.
 */
#include <gtest/gtest.h>

#include "backend/pdf_backend.hpp"
#include "tests/fixtures/form_fixtures.hpp"

namespace paperwren {
namespace {

using testing::Box;
using testing::FieldSpec;
using testing::FormSpec;
using testing::PageSpec;
using testing::WidgetSpec;

// tmp is declared before dir, so it is constructed first and destroyed last, after the directory
// and the backend that reads files in it.
class FormReadingTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  PDFBackend backend;

  // Every call writes the same path, form.pdf, so a second call in one test overwrites the file
  // and reopens the backend on the new spec; OnStates and PushButtonsAreWidgetsButNoFields depend
  // on this.
  void open(const FormSpec& spec) {
    auto path = (dir / "form.pdf").string();
    testing::write_form_pdf(path, spec);
    backend.open(path);
  }
};

constexpr Box RECT{100, 500, 300, 520};

// The field's widget sits on page index 1 of two pages, so the page filter finds it only there.
// Index 2 is past the last page and throws rather than giving an empty list. The widget's on_value
// is "/Yes" even though it is a text widget.
TEST_F(FormReadingTest, FieldOnTheSecondPage) {
  FormSpec spec;
  spec.pages = {PageSpec{}, PageSpec{}};
  spec.fields = {testing::text_field("Name", 1, RECT, "(Alice)")};
  open(spec);
  EXPECT_EQ(backend.form_fields(), (std::vector<FormFieldInfo>{{"Name", "Alice", "/Tx", 1}}));
  auto widgets = backend.form_widgets(1);
  ASSERT_EQ(widgets.size(), 1u);
  EXPECT_EQ(widgets[0], (FormWidgetInfo{"Name", "Alice", "/Tx", 1, {100, 500, 300, 520}, "/Yes"}));
  EXPECT_TRUE(backend.form_widgets(0).empty());
  EXPECT_EQ(backend.form_widgets().size(), 1u);
  EXPECT_THROW(backend.form_widgets(2), std::out_of_range);
}

TEST_F(FormReadingTest, NestedFieldIsListedByItsQualifiedName) {
  FieldSpec person;
  person.name = "person";
  person.type = "";
  person.kids = {testing::text_field("first", 0, RECT, "(Ann)")};
  FormSpec spec;
  spec.fields = {person};
  open(spec);
  // The parent only groups its kids: it is no field of its own, and the widget is named by the
  // field it belongs to.
  EXPECT_EQ(backend.form_fields(), (std::vector<FormFieldInfo>{{"person.first", "Ann", "/Tx", 0}}));
  auto widgets = backend.form_widgets(0);
  ASSERT_EQ(widgets.size(), 1u);
  EXPECT_EQ(widgets[0].name, "person.first");
}

// With no form dictionary, fields are gathered page by page, so Shared and Agree on page 0 come
// before Late on page 1, even though Late is first in the spec. Shared has a second widget on page
// 1, so it is listed once as a field but counted twice among the four widgets.
TEST_F(FormReadingTest, WidgetOnlyDocumentIsReadFromThePages) {
  FormSpec spec;
  spec.pages = {PageSpec{}, PageSpec{}};
  FieldSpec shared = testing::text_field("Shared", 0, RECT, "(v)");
  shared.widgets.push_back({1, RECT, {}, ""});
  spec.fields = {testing::text_field("Late", 1, RECT), shared,
                 testing::check_box("Agree", 0, {10, 10, 30, 30}, "/Yes", "/Yes")};
  spec.acroform = false;
  open(spec);
  EXPECT_EQ(backend.form_fields(),
            (std::vector<FormFieldInfo>{{"Shared", "v", "/Tx", 0},
                                        {"Agree", "/Yes", "/Btn", 0, {"/Yes"}},
                                        {"Late", "", "/Tx", 1}}));
  EXPECT_EQ(backend.form_widgets().size(), 4u);
}

TEST_F(FormReadingTest, NoFormAtAll) {
  FormSpec spec;
  spec.acroform = false;
  open(spec);
  EXPECT_TRUE(backend.form_fields().empty());
  EXPECT_TRUE(backend.form_widgets().empty());
}

struct OnStateCase {
  const char* name;
  std::string type;
  std::vector<std::string> states;
  std::string on_value;
};

// The same backend and file are reopened on each pass. A /Btn widget reports its named appearance
// state, falls back to "/Yes" when it has none, and a /Tx widget reports "/Yes" whatever state it
// stores.
TEST_F(FormReadingTest, OnStates) {
  const OnStateCase cases[] = {{"named state", "/Btn", {"/Choice1"}, "/Choice1"},
                               {"no appearance", "/Btn", {}, "/Yes"},
                               {"text widget", "/Tx", {"/Other"}, "/Yes"}};
  for (const auto& c : cases) {
    FieldSpec f = testing::check_box("Box", 0, RECT);
    f.type = c.type;
    f.widgets[0].states = c.states;
    FormSpec spec;
    spec.fields = {f};
    open(spec);
    auto widgets = backend.form_widgets(0);
    ASSERT_EQ(widgets.size(), 1u) << c.name;
    EXPECT_EQ(widgets[0].on_value, c.on_value) << c.name;
  }
}

TEST_F(FormReadingTest, UnusualWidgets) {
  FormSpec spec;
  spec.fields = {
      // No /Rect: counted as a field, not listed as a widget.
      [] {
        auto f = testing::text_field("NoRect", 0, RECT);
        f.widgets[0].rect = std::nullopt;
        return f;
      }(),
      // Reversed corners are reported as stored; a five-number /Rect as it is.
      testing::text_field("Reversed", 0, {300, 520, 100, 500}),
      // A non-numeric /Rect element drops the widget.
      [] {
        auto f = testing::text_field("Broken", 0, RECT);
        f.widgets[0].extra = "/Rect [1 2 (x) 4]";
        return f;
      }(),
      // An empty /T: the tree lists it as it stands; the scan adds no record but lists the widget.
      testing::text_field("", 0, RECT),
  };
  // The /T () override goes on the last field in the list, which is the one created with an empty
  // name.
  spec.fields.back().extra = "/T ()";
  // /TM mapping name: listed under it, with no page.
  spec.fields.push_back(testing::text_field("Mapped", 0, RECT));
  spec.fields.back().extra = "/TM (export)";
  open(spec);

  // Field names keep the spec's order, and the mapped field is listed under its /TM value rather
  // than under "Mapped".
  std::vector<std::string> names;
  for (const auto& f : backend.form_fields()) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"NoRect", "Reversed", "Broken", "", "export"}));
  auto fields = backend.form_fields();
  EXPECT_EQ(fields[0].page, 0);
  EXPECT_EQ(fields[3].page, std::nullopt);
  EXPECT_EQ(fields[4].page, 0);  // its widget is known by the same mapped name

  // Five widgets are specified on page 0; NoRect and Broken are dropped, so the remaining three
  // keep the spec's order.
  auto widgets = backend.form_widgets(0);
  ASSERT_EQ(widgets.size(), 3u);
  EXPECT_EQ(widgets[0].name, "Reversed");
  EXPECT_EQ(widgets[0].rect, (std::vector<double>{300, 520, 100, 500}));
  EXPECT_EQ(widgets[1].name, "");
  EXPECT_EQ(widgets[2].name, "export");
}

// Each button reports its own appearance state as on_value, but every widget carries the field's
// shared value "/Blue". The field lists the states in widget order.
TEST_F(FormReadingTest, RadioGroupGivesOneWidgetPerButton) {
  FieldSpec radio;
  radio.name = "Color";
  radio.type = "/Btn";
  radio.value = "/Blue";
  radio.widgets = {WidgetSpec{0, Box{10, 10, 30, 30}, {"/Red"}, ""},
                   WidgetSpec{0, Box{40, 10, 60, 30}, {"/Blue"}, ""}};
  FormSpec spec;
  spec.fields = {radio};
  open(spec);
  auto widgets = backend.form_widgets(0);
  ASSERT_EQ(widgets.size(), 2u);
  EXPECT_EQ(widgets[0].on_value, "/Red");
  EXPECT_EQ(widgets[1].on_value, "/Blue");
  EXPECT_EQ(widgets[0].value, "/Blue");
  EXPECT_EQ(backend.form_fields(),
            (std::vector<FormFieldInfo>{{"Color", "/Blue", "/Btn", 0, {"/Red", "/Blue"}}}));
}

TEST_F(FormReadingTest, NestedFormNamesEveryWidgetByItsField) {
  open(testing::nested_form());
  const auto& names = testing::NESTED_TEXT_FIELDS;
  const std::vector<std::string> states = {"/Single", "/Married", "/Widowed"};
  EXPECT_EQ(backend.form_fields(),
            (std::vector<FormFieldInfo>{{names[0], "", "/Tx", 0},
                                        {names[1], "", "/Tx", 0},
                                        {names[2], "", "/Tx", 0},
                                        {testing::NESTED_RADIO, "", "/Btn", 0, states}}));
  // The three text widgets come first at indexes 0 to 2 and the three radio buttons follow at 3 to
  // 5, so the loop checks both halves with one index.
  const auto widgets = backend.form_widgets(0);
  ASSERT_EQ(widgets.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(widgets[i].name, names[i]);
    EXPECT_EQ(widgets[3 + i].name, testing::NESTED_RADIO);
    EXPECT_EQ(widgets[3 + i].on_value, states[i]);
  }
}

TEST_F(FormReadingTest, InheritedTypeAndStreamValue) {
  // Kids that take their type from the parent, as designer-made forms store them.
  FieldSpec emp;
  emp.name = "emp";
  emp.type = "/Tx";
  FieldSpec nom = testing::text_field("NOM", 0, RECT);
  nom.type = "";
  // The length 8 is passed explicitly because the bytes contain zeros, and constructing from a
  // plain C string would stop at the first one.
  nom.stream_value = std::string("\xfe\xff\x00\xc9\x00t\x00\xe9", 8);
  emp.kids = {nom};
  FormSpec spec;
  spec.fields = {emp};
  open(spec);
  EXPECT_EQ(backend.form_fields(),
            (std::vector<FormFieldInfo>{{"emp.NOM", "\u00c9t\u00e9", "/Tx", 0}}));
  const auto widgets = backend.form_widgets(0);
  ASSERT_EQ(widgets.size(), 1u);
  EXPECT_EQ(widgets[0].type, "/Tx");
  EXPECT_EQ(widgets[0].value, "\u00c9t\u00e9");
}

TEST_F(FormReadingTest, PushButtonsAreWidgetsButNoFields) {
  // The B.* widgets are flagged as push buttons, and they carry the qualified name of the field
  // they belong to.
  open(testing::button_form());
  // Only the fields that hold a value are listed; the buttons under B are not.
  EXPECT_EQ(
      backend.form_fields(),
      (std::vector<FormFieldInfo>{{"Name", "", "/Tx", 0}, {"Agree", "", "/Btn", 0, {"/Yes"}}}));
  std::vector<std::pair<std::string, bool>> widgets;
  for (const auto& w : backend.form_widgets(0)) widgets.emplace_back(w.name, w.push_button);
  EXPECT_EQ(widgets, (std::vector<std::pair<std::string, bool>>{{"Name", false},
                                                                {"Agree", false},
                                                                {"B.Reset", true},
                                                                {"B.Print", true},
                                                                {"B.Submit", true}}));
  // Without a form dictionary the page scan leaves them out as well.
  FormSpec loose = testing::button_form();
  loose.acroform = false;
  // This reopens the same path, overwriting the first file, to check the page scan without a form
  // dictionary.
  open(loose);
  EXPECT_EQ(backend.form_fields().size(), 2u);
}

TEST_F(FormReadingTest, MultipleSelectionIsReadOneValuePerLine) {
  FormSpec spec;
  // A multiple-selection array value is reported as its entries joined by newlines, both on the
  // field and on its widget.
  spec.fields = {testing::multi_select_list("Pick", 0, RECT, "[(Ipsum) (Amet)]")};
  open(spec);
  EXPECT_EQ(backend.form_fields().at(0).value, "Ipsum\nAmet");
  EXPECT_EQ(backend.form_widgets(0).at(0).value, "Ipsum\nAmet");
}

}  // namespace
}  // namespace paperwren
