#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <qpdf/QPDF.hh>

#include "backend/field_paint.hpp"
#include "backend/form_errors.hpp"
#include "backend/pdf_backend.hpp"
#include "platform/renderer.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren {
namespace {

using testing::Box;
using testing::FieldSpec;
using testing::FormSpec;
using testing::PageSpec;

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
  EXPECT_EQ(field_paint(c.type, c.value, c.rect.x1, c.rect.y1, c.rect.x2, c.rect.y2), c.paint);
}

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Widgets, FieldPaintTest,
    ::testing::Values(
        PaintCase{"Text20High", "/Tx", "Alice", {100, 500, 300, 520},
                  FieldPaint{"Helvetica", 11, 103, 504.5, "Alice"}},
        PaintCase{"Text10High", "/Tx", "a", {100, 500, 300, 510},
                  FieldPaint{"Helvetica", 8, 103, 502, "a"}},
        PaintCase{"Text40High", "/Tx", "a", {100, 500, 300, 540},
                  FieldPaint{"Helvetica", 12, 103, 514, "a"}},
        PaintCase{"Untyped", "", "a", {0, 0, 10, 20}, FieldPaint{"Helvetica", 11, 3, 4.5, "a"}},
        PaintCase{"CheckYes", "/Btn", "/Yes", {10, 20, 60, 90},
                  FieldPaint{"Helvetica-Bold", 14, 13, 23, "X"}},
        PaintCase{"CheckLowercaseFalse", "/Btn", "false", {0, 0, 9, 9},
                  FieldPaint{"Helvetica-Bold", 14, 3, 3, "X"}},
        PaintCase{"CheckSlashOff", "/Btn", "/Off", {0, 0, 9, 9}, std::nullopt},
        PaintCase{"CheckOff", "/Btn", "Off", {0, 0, 9, 9}, std::nullopt},
        PaintCase{"CheckFalse", "/Btn", "False", {0, 0, 9, 9}, std::nullopt},
        PaintCase{"CheckZero", "/Btn", "0", {0, 0, 9, 9}, std::nullopt},
        PaintCase{"CheckEmpty", "/Btn", "", {0, 0, 9, 9}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class FormWriteTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  PDFBackend backend;
  std::string path;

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
    multi.widgets.push_back({1, Box{100, 300, 300, 320}, {}, ""});
    spec.fields = {testing::text_field("Name", 0, {100, 500, 300, 520}),
                   testing::check_box("Agree", 0, {100, 400, 120, 420}),
                   testing::check_box("Skip", 0, {150, 400, 170, 420}),
                   testing::text_field("Other", 0, {100, 200, 300, 220}, "(keep)"), multi};
    spec.document_extras = true;
    return spec;
  }

  QPDFObjectHandle form_dict(QPDF& pdf) {
    pdf.processFile(path.c_str());
    return pdf.getRoot().getKey("/AcroForm");
  }
};

TEST_F(FormWriteTest, FlattenPaintsValuesAndKeepsTheRestOfTheForm) {
  open(sample());
  auto unpainted = backend.fill_and_flatten_fields(
      {{"Name", "Alice"}, {"Agree", "/Yes"}, {"Skip", "Off"}, {"Multi", "Many"}, {"Nobody", "x"}});
  EXPECT_EQ(unpainted, (std::vector<std::string>{"Nobody"}));

  // The filled widgets are gone; the unfilled field stays in the form and on its page.
  EXPECT_EQ(backend.form_fields(), (std::vector<FormFieldInfo>{{"Other", "keep", "/Tx", 0}}));
  EXPECT_EQ(backend.form_widgets().size(), 1u);
  QPDF pdf;
  auto form = form_dict(pdf);
  EXPECT_EQ(form.getKey("/Fields").getArrayNItems(), 1);
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Form fixture");

  const auto text0 = testing::page_text(path, 0);
  EXPECT_NE(text0.find("Alice"), std::string::npos);
  EXPECT_NE(text0.find("X"), std::string::npos);
  EXPECT_EQ(text0.find("XX"), std::string::npos);  // "Skip" was given an unmarked value
  EXPECT_NE(text0.find("Many"), std::string::npos);
  EXPECT_NE(testing::page_text(path, 1).find("Many"), std::string::npos);

  // "Alice" starts 3 points into its widget; its baseline is 504.5 in user space.
  auto chars = RenderDocument(path).page_text(0);
  auto alice = std::find_if(chars.begin(), chars.end(), [](auto& c) { return c.code == U'A' && c.x0 < 110; });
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
  spec.pages[0].media = {50, 50, 662, 842};
  spec.fields = {testing::text_field("Far", 0, {600, 800, 660, 820})};
  open(spec);
  EXPECT_TRUE(backend.fill_and_flatten_fields({{"Far", "WWW"}}).empty());
  // Display point = (x - 50, 842 - y): the value sits near the page's top-right corner.
  auto image = backend.render(0, 1.0);
  int dark = 0;
  for (int y = 20; y < 40; ++y) {
    for (int x = 553; x < 610; ++x) dark += testing::is_dark(image, x, y) ? 1 : 0;
  }
  EXPECT_GT(dark, 20);
}

TEST_F(FormWriteTest, UpdateSetsValuesStatesAndNeedAppearances) {
  open(sample());
  auto missing = backend.update_fields(
      {{"Name", "Bob"}, {"Agree", "/Yes"}, {"Skip", "/Maybe"}, {"Nobody", "x"}, {"Zed", "y"}});
  EXPECT_EQ(missing, (std::vector<std::string>{"Field not updated: Nobody", "Field not updated: Zed"}));

  QPDF pdf;
  auto form = form_dict(pdf);
  EXPECT_TRUE(form.getKey("/NeedAppearances").getBoolValue());
  std::map<std::string, QPDFObjectHandle> fields;
  for (auto& f : form.getKey("/Fields").aitems()) fields[f.getKey("/T").getUTF8Value()] = f;
  EXPECT_EQ(fields["Name"].getKey("/V").getUTF8Value(), "Bob");
  EXPECT_TRUE(fields["Name"].getKey("/AP").getKey("/N").isStream());
  EXPECT_EQ(fields["Agree"].getKey("/AS").getName(), "/Yes");
  EXPECT_EQ(fields["Agree"].getKey("/V").getName(), "/Yes");
  // Not one of its states: the box is cleared.
  EXPECT_EQ(fields["Skip"].getKey("/AS").getName(), "/Off");
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Form fixture");
  // The new appearance shows the value inside the widget (display y 272 to 292).
  auto image = backend.render(0, 1.0);
  int dark = 0;
  for (int y = 273; y < 292; ++y) {
    for (int x = 101; x < 140; ++x) dark += testing::is_dark(image, x, y) ? 1 : 0;
  }
  EXPECT_GT(dark, 10);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(FormWriteTest, UpdateFailsCleanlyWithoutAUsableForm) {
  struct Case {
    const char* name;
    FormSpec spec;
  };
  FormSpec widget_only = sample();
  widget_only.acroform = false;
  FormSpec no_list = sample();
  no_list.field_list = false;
  FormSpec stateless = sample();
  stateless.fields[1].widgets[0].states.clear();
  for (const auto& c : {Case{"no form", widget_only}, Case{"no field list", no_list},
                        Case{"check box without states", stateless}}) {
    open(c.spec);
    const auto bytes = testing::read_bytes(path);
    EXPECT_THROW(backend.update_fields({{"Agree", "/Yes"}}), FormUpdateError) << c.name;
    EXPECT_EQ(testing::read_bytes(path), bytes) << c.name;
  }
}

TEST_F(FormWriteTest, UpdateCountsAnyAnnotationCarryingTheName) {
  FormSpec spec = sample();
  spec.annotations = {{0, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /T (Author) >>"}};
  open(spec);
  EXPECT_TRUE(backend.update_fields({{"Author", "x"}}).empty());
}

}  // namespace
}  // namespace paperwren
