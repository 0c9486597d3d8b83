// What the page view shows of form values: values written by other programs that left the
// drawing to the reader, and values filled by click-to-fill into short fields.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/renderer/renderer.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/fixtures/form_fixtures.hpp"

namespace paperwren::testing {
namespace {

using FormViewTest = AppTest;

// The rows of a scale-`s` render of a 792-point-high page, within the PDF rectangle `box`, that
// hold dark pixels: (first, last), or (-1, -1) when there are none.
std::pair<int, int> ink_rows(const RasterImage& page, Box box, double s) {
  int first = -1, last = -1;
  for (int y = static_cast<int>((792 - box.y2) * s); y < static_cast<int>((792 - box.y1) * s);
       ++y) {
    for (int x = static_cast<int>(box.x1 * s); x < static_cast<int>(box.x2 * s); ++x) {
      const uint8_t* p = page.pixel(x, y);
      if (p[0] < 110 && p[1] < 110 && p[2] < 110) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return {first, last};
}

TEST_F(FormViewTest, ValuesOfAFormThatAsksForAppearancesShowInThePage) {
  start();
  FormSpec spec;
  spec.fields = {text_field("name", 0, {100, 600, 400, 630}, "(Alice Example)")};
  const auto base = files / "base.pdf";
  write_form_pdf(base, spec);
  QPDF pdf;
  pdf.processFile(base.c_str());
  pdf.getRoot().getKey("/AcroForm").replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
  QPDFObjectHandle page = pdf.getAllPages().at(0);
  for (auto annot : page.getKey("/Annots").getArrayAsVector()) {
    auto blank = QPDFObjectHandle::newStream(&pdf, "");
    blank.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    blank.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 300 30]"));
    annot.replaceKey("/AP", QPDFObjectHandle::newDictionary({{"/N", blank}}));
  }
  const auto file = files / "stale.pdf";
  QPDFWriter writer(pdf, file.c_str());
  writer.write();
  app->load_document(file.string());
  settle(150);
  app->_set_zoom(1.0);
  // The page image the window shows holds the value, inside the field.
  int dark = 0;
  for (int y = 792 - 630; y < 792 - 600; y += 1) {
    for (int x = 100; x < 400; x += 2) {
      const auto rgb = tk->split_list(
          call({app->page_photo()->name(), "get", std::to_string(x), std::to_string(y)}));
      if (std::stoi(rgb.at(0)) < 110 && std::stoi(rgb.at(1)) < 110 && std::stoi(rgb.at(2)) < 110)
        ++dark;
    }
  }
  EXPECT_GT(dark, 20);
}

// A value filled into a field only 12 points high keeps its descenders inside the field.
TEST_F(FormViewTest, ClickToFillIntoAShortFieldIsNotCutOffAtTheBottom) {
  start();
  FormSpec spec;
  const Box field{100, 600, 300, 612};
  spec.fields = {text_field("short", 0, field)};
  write_form_pdf(files / "short.pdf", spec);
  app->load_document((files / "short.pdf").string());
  settle(150);
  app->_set_zoom(2.0);
  dialogs->strings = {std::string("Jpgy Qq")};
  const double left = std::stod(app->page_canvas().call({"canvasx", "0"}));
  const double top = std::stod(app->page_canvas().call({"canvasy", "0"}));
  tk::Event e;
  e.x = static_cast<int>(app->view().margin() + 150 * app->render_scale() - left);
  e.y = static_cast<int>(app->view().margin() + (792 - 606) * app->render_scale() - top);
  e.widget = app->page_canvas().path();
  ASSERT_TRUE(app->edit_form_field_at(e));
  settle();
  const double s = 4.0;
  const RasterImage page = RenderDocument(*app->session().work()).render(0, s);
  const auto [first, last] = ink_rows(page, field, s);
  ASSERT_NE(first, -1) << "the value is not drawn";
  // Ink stops above the field's lower edge, and the glyphs are not squeezed to nothing.
  EXPECT_LT(last, static_cast<int>((792 - field.y1) * s) - 1);
  EXPECT_GE(last - first, static_cast<int>(6 * s));
}

// After click-to-fill a password field shows one bullet per character in the page view and in
// its thumbnail, as the saved file paints it: what is drawn depends on the value's length only.
// A plain field beside it shows its value, so the comparison can tell the two apart.
TEST_F(FormViewTest, ClickToFillNeverShowsAPasswordInClear) {
  start();
  const Box field{100, 600, 300, 630};
  struct Case {
    const char* name;
    const char* flags;
    bool same_for_same_length;
  };
  for (const Case& c : {Case{"password", PASSWORD_FLAG, true}, Case{"plain", "", false}}) {
    SCOPED_TRACE(c.name);
    FormSpec spec;
    spec.fields = {text_field(c.name, 0, field)};
    spec.fields[0].extra = c.flags;
    const auto file = files / (std::string(c.name) + ".pdf");
    write_form_pdf(file, spec);
    app->load_document(file.string());
    settle(150);
    app->_set_zoom(1.0);
    const auto fill = [&](const std::string& value) {
      dialogs->strings = {value};
      const double left = std::stod(app->page_canvas().call({"canvasx", "0"}));
      const double top = std::stod(app->page_canvas().call({"canvasy", "0"}));
      tk::Event e;
      e.x = static_cast<int>(app->view().margin() + 150 * app->render_scale() - left);
      e.y = static_cast<int>(app->view().margin() + (792 - 615) * app->render_scale() - top);
      e.widget = app->page_canvas().path();
      EXPECT_TRUE(app->edit_form_field_at(e));
      settle();
      // The field as the view shows it, and the whole thumbnail.
      const std::string view =
          call({app->page_photo()->name(), "data", "-from", "100", "162", "300", "192"});
      const std::string thumb = call({app->thumbnails().at(0)->name(), "data"});
      return std::make_pair(view, thumb);
    };
    const auto blank = fill("");
    app->undo();
    const auto first = fill("secret42");
    app->undo();
    const auto second = fill("hunter99");
    EXPECT_NE(first.first, blank.first) << "the value is drawn";
    EXPECT_EQ(first.first == second.first, c.same_for_same_length);
    EXPECT_EQ(first.second == second.second, c.same_for_same_length);
    EXPECT_NE(first.second, blank.second);
  }
}

}  // namespace
}  // namespace paperwren::testing
