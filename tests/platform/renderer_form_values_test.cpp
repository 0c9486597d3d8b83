// Forms that ask readers to make their own appearances (/NeedAppearances) show their values.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/renderer/renderer.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

// Dark pixels of a scale-1 render inside the PDF rectangle `box` of a 792-point-high page.
int dark_pixels(const RasterImage& page, Box box) {
  int n = 0;
  for (int y = static_cast<int>(792 - box.y2); y < static_cast<int>(792 - box.y1); ++y) {
    for (int x = static_cast<int>(box.x1); x < static_cast<int>(box.x2); ++x) {
      const uint8_t* p = page.pixel(x, y);
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++n;
    }
  }
  return n;
}

// A form whose fields hold values while their widgets' appearances are empty streams made before
// the values were set, as written by programs that leave the drawing to the reader; `need` sets
// /NeedAppearances.
void write_unpainted_form(const fs::path& path, bool need) {
  FormSpec spec;
  FieldSpec name = text_field("name", 0, {100, 600, 400, 630}, "(Alice Example)");
  FieldSpec parent;
  parent.name = "address";
  parent.type = "";
  parent.kids = {text_field("city", 0, {100, 500, 400, 520}, "(Springfield)")};
  spec.fields = {name, parent};
  const auto base = path.string() + ".base.pdf";
  write_form_pdf(base, spec);
  QPDF pdf;
  pdf.processFile(base.c_str());
  pdf.getRoot().getKey("/AcroForm").replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(need));
  QPDFObjectHandle first_page = pdf.getAllPages().at(0);
  for (auto annot : first_page.getKey("/Annots").getArrayAsVector()) {
    auto blank = QPDFObjectHandle::newStream(&pdf, "");
    blank.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    blank.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    blank.getDict().replaceKey("/BBox", annot.getKey("/Rect"));
    annot.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", blank}}));
  }
  QPDFWriter writer(pdf, path.c_str());
  writer.setStaticID(true);
  writer.write();
  fs::remove(base);
}

TEST(RendererFormValuesTest, ValuesWithoutAppearancesShowWhenTheFormAsksForThem) {
  TempDir dir;
  const auto file = dir / "unpainted.pdf";
  write_unpainted_form(file, true);
  const RenderDocument doc(file.string());
  const RasterImage page = doc.render(0, 1.0);
  EXPECT_GT(dark_pixels(page, {100, 600, 400, 630}), 40);
  EXPECT_GT(dark_pixels(page, {100, 500, 400, 520}), 30);
  EXPECT_TRUE(passes_qpdf_check(file));
}

TEST(RendererFormValuesTest, WithoutTheRequestStoredAppearancesAreLeftAlone) {
  TempDir dir;
  const auto file = dir / "unpainted.pdf";
  write_unpainted_form(file, false);
  const RasterImage page = RenderDocument(file.string()).render(0, 1.0);
  EXPECT_EQ(dark_pixels(page, {100, 600, 400, 630}), 0);
}

}  // namespace
}  // namespace paperwren::testing
