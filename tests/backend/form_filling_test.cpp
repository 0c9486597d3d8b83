/*
 * Tests how the PDF backend fills forms. The pure helpers `field_paint`, `multiline_paint` and
 * `masked_text` are checked directly against worked numbers. The rest drives a `PDFBackend` over
 * fixture files and checks two writers. `update_fields` sets values in live fields and reports
 * each name it could not place as "Field not updated: name". `fill_and_flatten_fields` paints
 * values onto the pages, removes the painted widgets, and returns the bare names it left
 * unpainted. Each test calls `open` first; the helpers then reread `path` with qpdf or the
 * renderer after every write, so they check what the backend saved to disk rather than its
 * in-memory state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include "backend/field_paint.hpp"
#include "backend/form_errors.hpp"
#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren {
namespace {

using testing::Box;
using testing::FieldSpec;
using testing::FormSpec;
using testing::PageSpec;

// One row of the parameterized `field_paint` test: the field type, the value, the widget rectangle
// in user space, and the expected paint, or nullopt where nothing may be drawn.
struct PaintCase {
  const char* name;
  std::string type;
  std::string value;
  Box rect;
  std::optional<FieldPaint> paint;
};

class FieldPaintTest : public ::testing::TestWithParam<PaintCase> {};

TEST_P(FieldPaintTest, SizeAndBaseline) {
  const auto& c = GetParam();
  // In every row the paint starts 3 points right of x1, for example 100 to 103 and 10 to 13. Size
  // and baseline follow the box height: a 20-high box gives size 11 at baseline 504.5, 10 high
  // gives 8 at 502, and 40 high gives 12 at 514.
  EXPECT_EQ(field_paint(c.type, c.value, c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2), c.paint);
}

// Lets gtest print a failing case by its name instead of its raw bytes; it sits beside `PaintCase`
// so argument-dependent lookup finds it.
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

// Check boxes are matched by exact spelling. "/Yes" and even lowercase "false" draw a bold "X" at
// size 14, 3 points in from both edges. "/Off", "Off", "False", "0" and "" draw nothing. The
// lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Widgets, FieldPaintTest,
    ::testing::Values(
        PaintCase{"Text20High",
                  "/Tx",
                  "Alice",
                  {100, 500, 300, 520},
                  FieldPaint{"Helvetica", 11, 103, 504.5, "Alice"}},
        PaintCase{"Text10High",
                  "/Tx",
                  "a",
                  {100, 500, 300, 510},
                  FieldPaint{"Helvetica", 8, 103, 502, "a"}},
        PaintCase{"Text40High",
                  "/Tx",
                  "a",
                  {100, 500, 300, 540},
                  FieldPaint{"Helvetica", 12, 103, 514, "a"}},
        PaintCase{"Untyped", "", "a", {0, 0, 10, 20}, FieldPaint{"Helvetica", 11, 3, 4.5, "a"}},
        PaintCase{"CheckYes",
                  "/Btn",
                  "/Yes",
                  {10, 20, 60, 90},
                  FieldPaint{"Helvetica-Bold", 14, 13, 23, "X"}},
        PaintCase{"CheckLowercaseFalse",
                  "/Btn",
                  "false",
                  {0, 0, 9, 9},
                  FieldPaint{"Helvetica-Bold", 14, 3, 3, "X"}},
        PaintCase{"CheckSlashOff", "/Btn", "/Off", {0, 0, 9, 9}, std::nullopt},
        PaintCase{"CheckOff", "/Btn", "Off", {0, 0, 9, 9}, std::nullopt},
        PaintCase{"CheckFalse", "/Btn", "False", {0, 0, 9, 9}, std::nullopt},
        PaintCase{"CheckZero", "/Btn", "0", {0, 0, 9, 9}, std::nullopt},
        PaintCase{"CheckEmpty", "/Btn", "", {0, 0, 9, 9}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MultilinePaint, WrapsInsideTheBoxAndShrinksToFit) {
  // Three short lines fit at the largest size, each starting 3 points in, 1.35 sizes apart.
  auto lines = multiline_paint("one\r\ntwo\rthree", 100, 400, 300, 500);
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[0], (FieldPaint{"Helvetica", 12, 103, 500 - 2 - 0.8 * 12, "one"}));
  EXPECT_EQ((*lines)[2].text, "three");
  // Two line steps of 1.35 * 12 put the third baseline 32.4 points below the first.
  EXPECT_DOUBLE_EQ((*lines)[0].y - (*lines)[2].y, 2 * 12 * 1.35);

  // A long value is wrapped to the box's width and shrunk until every line fits above y1.
  const std::string words(60, 'w');
  std::string value;
  // Twelve phrases of about 24 characters each, roughly 290 in all, far more than fit in a
  // 200-wide by 60-high box at size 12.
  for (int i = 0; i < 12; ++i) value += "paragraph " + std::to_string(i) + " of the note ";
  lines = multiline_paint(value, 100, 400, 300, 460);
  ASSERT_TRUE(lines);
  EXPECT_GT(lines->size(), 3u);
  const double size = lines->front().size;
  EXPECT_LT(size, 12);
  EXPECT_GE(size, MIN_MULTILINE_SIZE);
  // Each line's descent, taken as a quarter of the size below the baseline, must still end at or
  // above the box's bottom edge y1 = 400.
  EXPECT_GE(lines->back().y - 0.25 * size, 400);
  for (const auto& line : *lines) {
    // The test's width estimate: the 3-point inset plus 0.55 of the size per character must not
    // exceed the 200-point box width.
    EXPECT_LE(3 + static_cast<double>(line.text.size()) * size * 0.55, 200) << line.text;
  }

  // Not even 6 points lets it fit.
  EXPECT_FALSE(multiline_paint(std::string(3000, 'a'), 100, 400, 300, 430));
}

TEST(MaskedText, OneBulletPerCharacter) {
  // Bullets are counted per code point, not per byte.
  EXPECT_EQ(masked_text(""), "");
  EXPECT_EQ(masked_text("pin"), "\u2022\u2022\u2022");
  // "été" is five bytes in UTF-8 but three characters, so it gives three bullets.
  EXPECT_EQ(masked_text("\u00e9t\u00e9"), "\u2022\u2022\u2022");
}

// Fixture shared by the writer tests. `dir` holds form.pdf, and `backend` is reused across calls
// to `open` within one test.
class FormWriteTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  PDFBackend backend;
  std::string path;

  // Calling this again rewrites form.pdf from `spec` and reopens it. Tests use that to start over
  // from a fresh form partway through.
  void open(const FormSpec& spec) {
    path = (dir / "form.pdf").string();
    testing::write_form_pdf(path, spec);
    backend.open(path);
  }

  // Two pages: Name and Agree and Other on page 0, Multi on both pages.
  FormSpec sample() {
    FormSpec spec;
    spec.pages = {PageSpec{}, PageSpec{}};
    FieldSpec multi = testing::text_field("Multi", 0, {100, 300, 300, 320});
    // A second widget of Multi, same box, on page 1, so flattening Multi must paint both pages.
    multi.widgets.push_back({1, Box{100, 300, 300, 320}, {}, ""});
    spec.fields = {testing::text_field("Name", 0, {100, 500, 300, 520}),
                   testing::check_box("Agree", 0, {100, 400, 120, 420}),
                   testing::check_box("Skip", 0, {150, 400, 170, 420}),
                   testing::text_field("Other", 0, {100, 200, 300, 220}, "(keep)"), multi};
    spec.document_extras = true;
    return spec;
  }

  // The caller supplies the QPDF because the returned handle belongs to it; that object must
  // outlive every use of the handle.
  QPDFObjectHandle form_dict(QPDF& pdf) {
    pdf.processFile(path.c_str());
    return pdf.getRoot().getKey("/AcroForm");
  }
};

TEST_F(FormWriteTest, FlattenPaintsValuesAndKeepsTheRestOfTheForm) {
  open(sample());
  // "Nobody" names no field, so it is the only name returned. "Skip" with "Off" still counts as
  // placed even though nothing is drawn for it.
  auto unpainted = backend.fill_and_flatten_fields(
      {{"Name", "Alice"}, {"Agree", "/Yes"}, {"Skip", "Off"}, {"Multi", "Many"}, {"Nobody", "x"}});
  EXPECT_EQ(unpainted, (std::vector<std::string>{"Nobody"}));

  // The filled widgets are gone; the unfilled field stays in the form and on its page.
  EXPECT_EQ(backend.form_fields(), (std::vector<FormFieldInfo>{{"Other", "keep", "/Tx", 0}}));
  EXPECT_EQ(backend.form_widgets().size(), 1u);
  QPDF pdf;
  auto form = form_dict(pdf);
  // The /Fields array shrinks to the one unfilled field.
  EXPECT_EQ(form.getKey("/Fields").getArrayNItems(), 1);
  // Writing the form must leave the document's /Info title in place.
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Form fixture");

  const auto text0 = testing::page_text(path, 0);
  EXPECT_NE(text0.find("Alice"), std::string::npos);
  EXPECT_NE(text0.find("X"), std::string::npos);
  // Exactly one "X" shows: Agree is marked, Skip is not.
  EXPECT_EQ(text0.find("XX"), std::string::npos);  // "Skip" was given an unmarked value
  EXPECT_NE(text0.find("Many"), std::string::npos);
  EXPECT_NE(testing::page_text(path, 1).find("Many"), std::string::npos);

  // "Alice" starts 3 points into its widget; its baseline is 504.5 in user space.
  auto chars = RenderDocument(path).page_text(0);
  auto alice = std::find_if(chars.begin(), chars.end(),
                            [](auto& c) { return c.code == U'A' && c.x0 < 110; });
  ASSERT_NE(alice, chars.end());
  EXPECT_NEAR(alice->x0, 103, 1);
  EXPECT_LT(alice->y0, 792 - 504.5);
  EXPECT_GT(alice->y1, 792 - 504.5);
  EXPECT_TRUE(testing::passes_qpdf_check(path));

  // The remaining field is still fillable.
  EXPECT_TRUE(backend.update_fields({{"Other", "changed"}}).empty());
  EXPECT_EQ(backend.form_fields().at(0).value, "changed");
}

TEST_F(FormWriteTest, FlattenPaintsInsideAnOffsetMediaBox) {
  FormSpec spec;
  spec.pages = {PageSpec{}};
  // The media box starts at (50, 50) instead of the origin, so display coordinates are shifted by
  // that corner.
  spec.pages[0].media = {50, 50, 662, 842};
  spec.fields = {testing::text_field("Far", 0, {600, 800, 660, 820})};
  open(spec);
  EXPECT_TRUE(backend.fill_and_flatten_fields({{"Far", "WWW"}}).empty());
  // Display point = (x - 50, 842 - y): the value sits near the page's top-right corner.
  auto image = backend.render(0, 1.0);
  int dark = 0;
  // Far spans x 600 to 660 and y 800 to 820. Its text starts at x 603, which is display x 553, and
  // the box sits at display y 22 to 42; this window scans that area.
  for (int y = 20; y < 40; ++y) {
    for (int x = 553; x < 610; ++x) dark += testing::is_dark(image, x, y) ? 1 : 0;
  }
  EXPECT_GT(dark, 20);
}

TEST_F(FormWriteTest, UpdateSetsValuesStatesAndNeedAppearances) {
  open(sample());
  // "Skip" gets "/Maybe", which is not one of its states. It is not reported; the box is cleared
  // instead, as checked below.
  auto missing = backend.update_fields(
      {{"Name", "Bob"}, {"Agree", "/Yes"}, {"Skip", "/Maybe"}, {"Nobody", "x"}, {"Zed", "y"}});
  EXPECT_EQ(missing,
            (std::vector<std::string>{"Field not updated: Nobody", "Field not updated: Zed"}));

  QPDF pdf;
  auto form = form_dict(pdf);
  EXPECT_TRUE(form.getKey("/NeedAppearances").getBoolValue());
  std::map<std::string, QPDFObjectHandle> fields;
  // The sample's fields are merged with their widgets, so /AS is read straight from each field
  // dictionary keyed by /T.
  for (auto& f : form.getKey("/Fields").aitems()) fields[f.getKey("/T").getUTF8Value()] = f;
  EXPECT_EQ(fields["Name"].getKey("/V").getUTF8Value(), "Bob");
  // Update builds a fresh normal appearance stream for the text field, besides setting
  // NeedAppearances.
  EXPECT_TRUE(fields["Name"].getKey("/AP").getKey("/N").isStream());
  EXPECT_EQ(fields["Agree"].getKey("/AS").getName(), "/Yes");
  EXPECT_EQ(fields["Agree"].getKey("/V").getName(), "/Yes");
  // Not one of its states: the box is cleared.
  EXPECT_EQ(fields["Skip"].getKey("/AS").getName(), "/Off");
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Form fixture");
  // The new appearance shows the value inside the widget (display y 272 to 292).
  auto image = backend.render(0, 1.0);
  int dark = 0;
  // Name's box, y 500 to 520 in user space, is display y 272 to 292. The scan stays one point
  // inside that box, starting at x 101.
  for (int y = 273; y < 292; ++y) {
    for (int x = 101; x < 140; ++x) dark += testing::is_dark(image, x, y) ? 1 : 0;
  }
  EXPECT_GT(dark, 10);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(FormWriteTest, UpdateCountsAnyAnnotationCarryingTheName) {
  FormSpec spec = sample();
  spec.annotations = {{0, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /T (Author) >>"}};
  open(spec);
  // A plain Text annotation whose /T is "Author" is accepted as a place for the value, so nothing
  // is reported.
  EXPECT_TRUE(backend.update_fields({{"Author", "x"}}).empty());
}

// Whether any object of the file, streams decoded, holds `word`.
bool holds_text(const std::string& path, const std::string& word) {
  // Unlike `form_dict`, this scans every object qpdf lists, so the check finds a value even where
  // nothing references it any more.
  QPDF pdf;
  pdf.processFile(path.c_str());
  for (auto& object : pdf.getAllObjects()) {
    // A stream contributes its dictionary, unparsed with references resolved, followed by its data
    // decoded through every filter qpdf can undo.
    std::string text = (object.isStream() ? object.getDict() : object).unparseResolved();
    if (object.isStream()) {
      auto data = object.getStreamData(qpdf_dl_all);
      text.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

// A hybrid form (fields and an XFA form) written by either form writer: the XFA form leaves, so
// a viewer that prefers it shows the fields' values, and the fields not written stay fillable.
struct HybridCase {
  const char* name;
  bool flatten;
};

// Runs the fixture's `open` and writers with a parameter that picks the writer.
class HybridFormTest : public FormWriteTest, public ::testing::WithParamInterface<HybridCase> {};

TEST_P(HybridFormTest, XfaLeavesTheFormAndTheFieldsHoldTheValues) {
  FormSpec spec;
  spec.fields = {testing::text_field("Name", 0, {100, 500, 300, 520}),
                 testing::check_box("Agree", 0, {100, 400, 120, 420}),
                 testing::text_field("Other", 0, {100, 200, 300, 220}, "(keep)")};
  spec.xfa = true;
  open(spec);
  // Precondition: the fixture really carries the old XFA value. Without it the absence check after
  // the write would prove nothing.
  ASSERT_TRUE(holds_text(path, testing::XFA_OLD_VALUE));

  const std::map<std::string, std::string> values = {{"Name", "Alice"}, {"Agree", "/Yes"}};
  const auto unplaced =
      GetParam().flatten ? backend.fill_and_flatten_fields(values) : backend.update_fields(values);
  EXPECT_TRUE(unplaced.empty());

  QPDF pdf;
  auto form = form_dict(pdf);
  EXPECT_FALSE(form.hasKey("/XFA"));
  EXPECT_FALSE(pdf.getRoot().hasKey("/NeedsRendering"));
  // The value must be gone from every object in the file, not just unlinked from /AcroForm.
  EXPECT_FALSE(holds_text(path, testing::XFA_OLD_VALUE));
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  // Flattening leaves only the unfilled Other field. Updating keeps all three fields, with the new
  // values and Other unchanged.
  if (GetParam().flatten) {
    EXPECT_NE(testing::page_text(path, 0).find("Alice"), std::string::npos);
    EXPECT_EQ(backend.form_fields(), (std::vector<FormFieldInfo>{{"Other", "keep", "/Tx", 0}}));
  } else {
    std::map<std::string, std::string> shown;
    for (const auto& field : backend.form_fields()) shown[field.name] = field.value;
    EXPECT_EQ(shown, (std::map<std::string, std::string>{
                         {"Agree", "/Yes"}, {"Name", "Alice"}, {"Other", "keep"}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, HybridFormTest,
                         ::testing::Values(HybridCase{"update", false},
                                           HybridCase{"flatten", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// qpdf's own view of a field: its value and each widget's appearance state.
struct FieldView {
  std::string value;
  std::vector<std::string> states;
};

// Starts from "<no field>" so a missing name shows plainly in a failure. Every entry matching the
// name adds its widgets' states, and later entries overwrite the value.
FieldView qpdf_view(const std::string& path, const std::string& name) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  QPDFAcroFormDocumentHelper form(pdf);
  FieldView view{"<no field>", {}};
  for (auto& field : form.getFormFields()) {
    if (field.getFullyQualifiedName() != name) continue;
    // qpdf lists each unnamed widget of a group as a field that inherits the group's value.
    QPDFObjectHandle value = field.getInheritableFieldValue("/V");
    // Names keep their slash, so button values compare as "/Yes" or "/Off". Text values come back
    // as UTF-8 strings.
    view.value = value.isName() ? value.getName() : field.getValueAsString();
    for (auto& widget : form.getAnnotationsForField(field)) {
      view.states.push_back(widget.getAppearanceState());
    }
  }
  return view;
}

// Positions of the letter X on the page, in display points.
std::vector<double> marks_x(const std::string& path, int page = 0) {
  std::vector<double> xs;
  for (const auto& c : RenderDocument(path).page_text(page)) {
    if (c.code == U'X') xs.push_back(c.x0);
  }
  return xs;
}

// A three-button radio group Size starting at /Small, and a check box Agree whose own on-state is
// /On, not /Yes.
FormSpec radio_form() {
  FormSpec spec;
  spec.fields = {testing::radio_group("Size", 0,
                                      {{"/Small", {100, 500, 120, 520}},
                                       {"/Medium", {150, 500, 170, 520}},
                                       {"/Large", {200, 500, 220, 520}}},
                                      "/Small"),
                 testing::check_box("Agree", 0, {100, 400, 120, 420}, "/On")};
  return spec;
}

TEST_F(FormWriteTest, RadioGroupUpdateSetsTheValueOnceAndOneButton) {
  open(radio_form());
  // The cases run in order on one file, so each starts from the state the previous case left.
  const struct {
    const char* value;
    FieldView view;
  } cases[] = {
      {"/Medium", {"/Medium", {"/Off", "/Medium", "/Off"}}},
      {"Large", {"/Large", {"/Off", "/Off", "/Large"}}},
      {"/Nope", {"/Off", {"/Off", "/Off", "/Off"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_TRUE(backend.update_fields({{"Size", k.value}}).empty());
    const auto view = qpdf_view(path, "Size");
    EXPECT_EQ(view.value, k.view.value);
    EXPECT_EQ(view.states, k.view.states);
    // The backend's own listing reports the same group value qpdf reads.
    EXPECT_EQ(backend.form_fields().at(0).value, k.view.value);
    EXPECT_TRUE(testing::passes_qpdf_check(path));
  }
}

TEST_F(FormWriteTest, RadioGroupFlattenMarksOnlyTheChosenButton) {
  // Each case reopens a fresh form. Medium's button starts at x 150, so its mark sits at 153.
  const struct {
    const char* value;
    std::vector<double> marks;  // display x of each mark: 3 points into its button
  } cases[] = {
      {"/Medium", {153}},
      {"/Nope", {}},
      {"/Off", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    open(radio_form());
    EXPECT_TRUE(backend.fill_and_flatten_fields({{"Size", k.value}}).empty());
    const auto xs = marks_x(path);
    ASSERT_EQ(xs.size(), k.marks.size());
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], k.marks[i], 1);
    // Agree is the one widget left, even when no mark was drawn, so all three radio buttons went.
    EXPECT_EQ(backend.form_widgets(0).size(), 1u) << "every button of the group is flattened";
    EXPECT_TRUE(testing::passes_qpdf_check(path));
  }
  // A lone check box is marked by "/Yes" whatever its own on-state.
  open(radio_form());
  // "/Yes" marks Agree although its on-state is /On; the mark lands 3 points into its box at x
  // 100.
  EXPECT_TRUE(backend.fill_and_flatten_fields({{"Agree", "/Yes"}}).empty());
  const auto xs = marks_x(path);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_NEAR(xs[0], 103, 1);
}

TEST_F(FormWriteTest, StreamValueIsReadAndKeptByApplyingItUnchanged) {
  FormSpec spec;
  FieldSpec notes = testing::text_field("Notes", 0, {100, 500, 300, 520});
  // The fixture stores /V as a stream instead of a string. The backend reads it as text and paints
  // it like any other value.
  notes.stream_value = "Held in a stream";
  spec.fields = {notes};
  open(spec);
  const auto fields = backend.form_fields();
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].value, "Held in a stream");
  EXPECT_EQ(backend.form_widgets(0).at(0).value, "Held in a stream");
  EXPECT_TRUE(backend.fill_and_flatten_fields({{"Notes", fields[0].value}}).empty());
  EXPECT_NE(testing::page_text(path, 0).find("Held in a stream"), std::string::npos);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(FormWriteTest, SignatureFieldIsNeverOverwritten) {
  FormSpec spec;
  FieldSpec sig = testing::text_field("Signature1", 0, {100, 300, 300, 340});
  sig.type = "/Sig";
  spec.fields = {testing::text_field("Name", 0, {100, 500, 300, 520}), sig};
  open(spec);
  // A /Sig field is refused by both writers. Update reports it with the usual message, and flatten
  // returns its bare name.
  EXPECT_EQ(backend.update_fields({{"Name", "Ann"}, {"Signature1", "forged"}}),
            (std::vector<std::string>{"Field not updated: Signature1"}));
  EXPECT_EQ(qpdf_view(path, "Signature1").value, "");
  EXPECT_EQ(qpdf_view(path, "Name").value, "Ann");

  EXPECT_EQ(backend.fill_and_flatten_fields({{"Name", "Ann"}, {"Signature1", "forged"}}),
            (std::vector<std::string>{"Signature1"}));
  EXPECT_EQ(testing::page_text(path, 0).find("forged"), std::string::npos);
  // Name was flattened away, so the signature widget is the only one left, still empty.
  const auto widgets = backend.form_widgets(0);
  ASSERT_EQ(widgets.size(), 1u);
  EXPECT_EQ(widgets[0].name, "Signature1");
  EXPECT_EQ(widgets[0].value, "");
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(FormWriteTest, NestedFieldsAreWrittenOneChildAtATime) {
  open(testing::nested_form());
  const auto& names = testing::NESTED_TEXT_FIELDS;
  // Only the named child gets a value; its siblings stay empty. The nested radio group gets
  // exactly one button on.
  EXPECT_TRUE(
      backend.update_fields({{names[1], "Quill"}, {testing::NESTED_RADIO, "/Married"}}).empty());
  EXPECT_EQ(qpdf_view(path, names[0]).value, "");
  EXPECT_EQ(qpdf_view(path, names[1]).value, "Quill");
  EXPECT_EQ(qpdf_view(path, names[2]).value, "");
  const auto radio = qpdf_view(path, testing::NESTED_RADIO);
  EXPECT_EQ(radio.value, "/Married");
  EXPECT_EQ(radio.states, (std::vector<std::string>{"/Off", "/Married", "/Off"}));
  EXPECT_TRUE(testing::passes_qpdf_check(path));

  // Flattening one child paints it alone and removes its widget alone.
  EXPECT_TRUE(backend.fill_and_flatten_fields({{names[1], "Zoe"}}).empty());
  const auto text = testing::page_text(path, 0);
  EXPECT_NE(text.find("Zoe"), std::string::npos);
  EXPECT_EQ(text.find("Quill"), std::string::npos);
  std::vector<std::string> left;
  for (const auto& f : backend.form_fields()) left.push_back(f.name);
  // The other children stay listed and fillable, as the update below shows.
  EXPECT_EQ(left, (std::vector<std::string>{names[0], names[2], testing::NESTED_RADIO}));
  EXPECT_EQ(backend.form_widgets(0).size(), 5u);
  EXPECT_TRUE(backend.update_fields({{names[0], "Still live"}}).empty());
  EXPECT_EQ(qpdf_view(path, names[0]).value, "Still live");
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(FormWriteTest, PasswordsArePaintedAsBullets) {
  FormSpec spec;
  spec.fields = {testing::text_field("pin", 0, {100, 500, 300, 520}),
                 testing::text_field("empty_pin", 0, {100, 400, 300, 420})};
  // Both fields carry the password flag, which the backend reports on widgets and fields alike.
  for (auto& f : spec.fields) f.extra = testing::PASSWORD_FLAG;
  open(spec);
  EXPECT_TRUE(backend.form_widgets(0).at(0).password);
  EXPECT_TRUE(backend.form_fields().at(0).password);
  EXPECT_TRUE(backend.fill_and_flatten_fields({{"pin", "s3cret"}, {"empty_pin", ""}}).empty());
  std::string bullets;
  for (const auto& c : RenderDocument(path).page_text(0)) {
    // Every character drawn must be a bullet, near the first field's top edge at display y 292.
    EXPECT_EQ(c.code, U'\u2022');
    EXPECT_NEAR(c.y1, 792 - 500, 8) << "painted in the first field";
  }
  EXPECT_EQ(testing::page_text(path, 0).find("s3cret"), std::string::npos);
  // Six bullets for the six characters of "s3cret"; the empty password draws none.
  EXPECT_EQ(RenderDocument(path).page_text(0).size(), 6u);
  EXPECT_TRUE(testing::passes_qpdf_check(path));

  // The live field's appearance is masked too.
  open(spec);
  EXPECT_TRUE(backend.update_fields({{"pin", "s3cret"}}).empty());
  // The stored /V keeps the real text; only the drawn appearance is masked.
  EXPECT_EQ(qpdf_view(path, "pin").value, "s3cret");
  EXPECT_EQ(testing::page_text(path, 0).find("s3cret"), std::string::npos);
}

TEST_F(FormWriteTest, MultilineValuesWrapInsideTheirBox) {
  std::string note;
  while (note.size() < 366) note += "The quick brown fox jumps over the lazy dog. ";
  note.resize(366);
  FormSpec spec;
  spec.fields = {testing::text_field("note", 0, {100, 400, 300, 500}),
                 testing::text_field("tiny", 0, {100, 200, 300, 215})};
  for (auto& f : spec.fields) f.extra = testing::MULTILINE_FLAG;
  open(spec);
  const std::string too_long(2000, 'a');
  EXPECT_EQ(backend.fill_and_flatten_fields({{"note", note}, {"tiny", too_long}}),
            (std::vector<std::string>{"tiny"}));

  // Every character shows, inside the box (display y 292 to 392); the live field below it
  // (display y 577 to 592) shows its own value.
  std::u32string shown;
  for (const auto& c : RenderDocument(path).page_text(0)) {
    // Spaces and line ends are skipped because wrapping turns some spaces into breaks. Characters
    // below display y 480 belong to the tiny field and are skipped too.
    if (c.code == U' ' || c.code == U'\n' || c.y0 > 480) continue;
    shown += c.code;
    EXPECT_GE(c.x0, 100 - 0.5);
    EXPECT_LE(c.x1, 300 + 0.5);
    EXPECT_GE(c.y0, 292 - 0.5);
    EXPECT_LE(c.y1, 392 + 0.5);
  }
  std::u32string expected;
  // Wrapping may break only at spaces, so the drawn characters must equal the value with its
  // spaces removed.
  for (char c : note) {
    if (c != ' ') expected += static_cast<char32_t>(c);
  }
  EXPECT_EQ(shown, expected);

  // The value that does not fit is not clipped: its field stays live and holds it.
  const auto widgets = backend.form_widgets(0);
  ASSERT_EQ(widgets.size(), 1u);
  EXPECT_EQ(widgets[0].name, "tiny");
  // The value that did not fit is kept whole in the live field.
  EXPECT_EQ(widgets[0].value, too_long);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// The names of the form's /Fields, in order.
std::vector<std::string> listed_fields(QPDFObjectHandle form) {
  std::vector<std::string> names;
  for (auto& f : form.getKey("/Fields").aitems()) names.push_back(f.getKey("/T").getUTF8Value());
  return names;
}

// Dark pixels of a rendered page inside the display rectangle.
int dark_pixels(const RasterImage& image, Box display) {
  int dark = 0;
  for (int y = static_cast<int>(display.y1); y < static_cast<int>(display.y2); ++y) {
    for (int x = static_cast<int>(display.x1); x < static_cast<int>(display.x2); ++x) {
      dark += testing::is_dark(image, x, y) ? 1 : 0;
    }
  }
  return dark;
}

TEST_F(FormWriteTest, WidgetsWithoutAUsableFormAreFilledThroughOneMadeForThem) {
  struct Case {
    const char* name;
    FormSpec spec;
    std::string field;
    std::vector<std::string> top_fields;
  };
  // Three broken sample forms, plus a nested one: no /AcroForm at all, no /Fields key, an empty
  // /Fields, and nested widgets with no form.
  FormSpec widget_only = sample();
  widget_only.acroform = false;
  FormSpec no_list = sample();
  no_list.field_list = false;
  FormSpec empty_list = sample();
  empty_list.empty_field_list = true;
  FormSpec nested = testing::nested_form();
  nested.acroform = false;
  const std::vector<std::string> sample_fields = {"Name", "Agree", "Skip", "Other", "Multi"};
  for (const auto& c :
       {Case{"no form", widget_only, "Name", sample_fields},
        Case{"no field list", no_list, "Name", sample_fields},
        Case{"empty field list", empty_list, "Name", sample_fields},
        Case{"nested widgets, no form", nested, testing::NESTED_TEXT_FIELDS[1], {"form1[0]"}}}) {
    SCOPED_TRACE(c.name);
    open(c.spec);
    // The update must build a form for these widgets. It lists their top-level fields, sets
    // NeedAppearances, and then places the value.
    EXPECT_TRUE(backend.update_fields({{c.field, "Bob"}}).empty());
    QPDF pdf;
    auto form = form_dict(pdf);
    EXPECT_EQ(listed_fields(form), c.top_fields);
    EXPECT_TRUE(form.getKey("/NeedAppearances").getBoolValue());
    EXPECT_EQ(qpdf_view(path, c.field).value, "Bob");
    EXPECT_TRUE(testing::passes_qpdf_check(path));
  }
  // The made form holds check boxes too.
  open(widget_only);
  // In a form the backend built, a check box takes the on-state "/Yes".
  EXPECT_TRUE(backend.update_fields({{"Agree", "/Yes"}}).empty());
  EXPECT_EQ(qpdf_view(path, "Agree").states, std::vector<std::string>{"/Yes"});
}

TEST_F(FormWriteTest, CheckBoxWithoutAnOnStateGetsADrawnCheckMark) {
  struct Case {
    const char* name;
    testing::WidgetSpec widget;
  };
  // Agree at 100 400 120 420, shown at display y 372 to 392.
  const Box rect{100, 400, 120, 420};
  // Three widgets with no usable on-state: no appearances at all, only an /Off face, or a single
  // face with no states.
  for (const auto& c : {Case{"no appearances", {0, rect, {}, ""}},
                        Case{"only /Off", {0, rect, {}, "/AP << /N << /Off << >> >> >>"}},
                        Case{"one face, no states", {0, rect, {}, "", true}}}) {
    SCOPED_TRACE(c.name);
    FormSpec spec = sample();
    spec.fields[1].widgets = {c.widget};
    open(spec);
    // The backend reports "/Yes" as the on-value when the widget names none.
    EXPECT_EQ(backend.form_widgets(0).at(1).on_value, "/Yes");
    EXPECT_TRUE(backend.update_fields({{"Agree", "/Yes"}}).empty());
    QPDF pdf;
    auto form = form_dict(pdf);
    QPDFObjectHandle agree = form.getKey("/Fields").getArrayItem(1);
    EXPECT_EQ(agree.getKey("/V").getName(), "/Yes");
    EXPECT_EQ(agree.getKey("/AS").getName(), "/Yes");
    QPDFObjectHandle normal = agree.getKey("/AP").getKey("/N");
    EXPECT_TRUE(normal.getKey("/Yes").isStream());
    EXPECT_TRUE(normal.getKey("/Off").isStream());
    // Both new faces are drawn in the widget's own 20 by 20 box.
    const auto box = normal.getKey("/Yes").getDict().getKey("/BBox").getArrayAsRectangle();
    EXPECT_EQ((std::vector<double>{box.llx, box.lly, box.urx, box.ury}),
              (std::vector<double>{0, 0, 20, 20}))
        << "the mark is drawn in the widget's own box";
    EXPECT_GT(dark_pixels(backend.render(0, 1.0), {101, 373, 119, 391}), 15);
    EXPECT_TRUE(testing::passes_qpdf_check(path));

    // Turning the box off draws nothing at all inside it.
    EXPECT_TRUE(backend.update_fields({{"Agree", "/Off"}}).empty());
    EXPECT_EQ(qpdf_view(path, "Agree").states, std::vector<std::string>{"/Off"});
    EXPECT_EQ(dark_pixels(backend.render(0, 1.0), {101, 373, 119, 391}), 0);
  }
}

TEST_F(FormWriteTest, RadioGroupWithoutStatesFailsCleanly) {
  FormSpec spec = radio_form();
  // With every state removed from the buttons, no button can carry "/Medium".
  for (auto& w : spec.fields[0].widgets) w.states.clear();
  open(spec);
  const auto bytes = testing::read_bytes(path);
  EXPECT_THROW(backend.update_fields({{"Size", "/Medium"}}), FormUpdateError);
  // The failed update leaves the file byte for byte as it was, so a failure writes nothing.
  EXPECT_EQ(testing::read_bytes(path), bytes);
}

// The push button widgets of a page: name, whether it keeps its action, its normal appearance
// kind, and whether a value or state was set on it.
std::vector<std::string> push_buttons(const std::string& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::vector<std::string> out;
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  for (auto& annot : page.getKey("/Annots").aitems()) {
    if (!annot.getKey("/Ff").isInteger()) continue;
    if ((annot.getKey("/Ff").getIntValue() & 65536) == 0) continue;
    QPDFObjectHandle ap = annot.getKey("/AP");
    std::string face = ap.isDictionary() && ap.getKey("/N").isStream() ? "face" : "no face";
    out.push_back(annot.getKey("/T").getUTF8Value() + " " + face +
                  (annot.getKey("/A").isDictionary() ? " action" : "") +
                  (annot.hasKey("/V") || annot.hasKey("/AS") ? " changed" : ""));
  }
  return out;
}

TEST_F(FormWriteTest, PushButtonsAreNeitherUpdatedNorFlattened) {
  const std::vector<std::string> untouched = {"Reset face action", "Print no face action",
                                              "Submit face action"};
  open(testing::button_form());
  // Ordinary fields in the same form still update.
  EXPECT_TRUE(backend.update_fields({{"Name", "Ann"}, {"Agree", "/Yes"}}).empty());
  EXPECT_EQ(qpdf_view(path, "Name").value, "Ann");
  // Naming the buttons outright is refused, with the usual messages.
  EXPECT_EQ(backend.update_fields({{"B.Reset", "/Yes"}, {"B.Print", "x"}}),
            (std::vector<std::string>{"Field not updated: B.Print", "Field not updated: B.Reset"}));
  EXPECT_EQ(push_buttons(path), untouched);

  // Flattening every listed field keeps the buttons as they are drawn, in the form.
  std::map<std::string, std::string> all;
  // "Ann" for Name and "/Yes" for every other field `form_fields` lists.
  for (const auto& f : backend.form_fields()) all[f.name] = f.name == "Name" ? "Ann" : "/Yes";
  EXPECT_TRUE(backend.fill_and_flatten_fields(all).empty());
  EXPECT_EQ(push_buttons(path), untouched);
  QPDF pdf;
  // After flattening, /Fields keeps only the buttons' parent B.
  EXPECT_EQ(listed_fields(form_dict(pdf)), std::vector<std::string>{"B"});
  // A button named outright is reported, not painted over.
  EXPECT_EQ(backend.fill_and_flatten_fields({{"B.Submit", "/Yes"}}),
            std::vector<std::string>{"B.Submit"});
  EXPECT_EQ(push_buttons(path), untouched);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// The page's text as drawn, one string per line from the top, spaces left out.
std::vector<std::string> drawn_lines(const std::string& path) {
  // Assumes the renderer returns characters line by line from the top. A new line starts wherever
  // y0 moves more than 2 points from the current line's; spaces, line ends and non-ASCII
  // characters are dropped.
  std::vector<std::pair<double, std::string>> lines;
  for (const auto& c : RenderDocument(path).page_text(0)) {
    if (c.code == U' ' || c.code == U'\n' || c.code > 0x7f) continue;
    if (lines.empty() || std::abs(lines.back().first - c.y0) > 2) lines.push_back({c.y0, ""});
    lines.back().second += static_cast<char>(c.code);
  }
  std::vector<std::string> out;
  for (auto& [y, text] : lines) out.push_back(text);
  return out;
}

TEST_F(FormWriteTest, MultipleSelectionIsPaintedOneValuePerLine) {
  FormSpec spec;
  // A list allowing several choices, preset to the array [(Ipsum) (Amet)].
  spec.fields = {testing::multi_select_list("Pick", 0, {100, 400, 300, 480}, "[(Ipsum) (Amet)]")};
  open(spec);
  // The backend reports the choices joined into one value. Passing that value straight back draws
  // each choice on its own line.
  const std::string value = backend.form_fields().at(0).value;
  EXPECT_TRUE(backend.fill_and_flatten_fields({{"Pick", value}}).empty());
  EXPECT_EQ(drawn_lines(path), (std::vector<std::string>{"Ipsum", "Amet"}));

  // Written back into the live field, several choices are stored as the list's array.
  open(spec);
  // "\r\n" separates the choices here. They are stored as an array and read back joined by "\n".
  EXPECT_TRUE(backend.update_fields({{"Pick", "Lorem\r\nDolor"}}).empty());
  QPDF pdf;
  EXPECT_EQ(form_dict(pdf).getKey("/Fields").getArrayItem(0).getKey("/V").unparse(),
            "[ (Lorem) (Dolor) ]");
  EXPECT_EQ(backend.form_fields().at(0).value, "Lorem\nDolor");
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(FormWriteTest, CarriageReturnsBreakMultilineValuesAsLineFeedsDo) {
  FormSpec spec;
  spec.fields = {testing::text_field("note", 0, {100, 400, 300, 500},
                                     "(First line\\rSecond line\\r\\nThird line\\r)")};
  spec.fields[0].extra = testing::MULTILINE_FLAG;
  open(spec);
  const std::string value = backend.form_fields().at(0).value;
  // The carriage returns come back exactly as stored.
  EXPECT_EQ(value, "First line\rSecond line\r\nThird line\r");
  // Written into the live field, the value is kept as it is.
  EXPECT_TRUE(backend.update_fields({{"note", value}}).empty());
  EXPECT_EQ(qpdf_view(path, "note").value, value);
  EXPECT_TRUE(backend.fill_and_flatten_fields({{"note", value}}).empty());
  // Each \r and each \r\n breaks the line once. The trailing \r adds no visible line.
  EXPECT_EQ(drawn_lines(path), (std::vector<std::string>{"Firstline", "Secondline", "Thirdline"}));
}

}  // namespace
}  // namespace paperwren
