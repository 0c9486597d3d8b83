/*
 * Checks the overlay marks PDFBackend draws onto a page: rectangles, text, images, strokes, check
 * marks and batches of them. It does so by rendering and sampling pixels, reading back extracted
 * character boxes, or inspecting the form XObjects written into the page resources. One
 * parameterized suite varies rotation, crop box and media-box offset, and requires the same marks
 * to land upright in the same display spot. Another feeds page content that leaves the graphics
 * state unbalanced, and holds both the program's renderer and poppler's pdftoppm to the same pixel
 * checks. Further tests check that marking keeps the rest of the document, and that failed calls
 * leave the file and the temporary folders as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <qpdf/QPDF.hh>
#include <sstream>
#include <utility>

#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren {
namespace {

using testing::Box;
using testing::PageSpec;

class PageOverlayTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  PDFBackend backend;

  std::string open(const std::vector<PageSpec>& pages, const std::string& name = "doc.pdf") {
    auto path = (dir / name).string();
    testing::write_pdf(path, pages);
    // Assigning a fresh PDFBackend before opening means that when a test opens a second file, as
    // the batch test does, the backend carries nothing over from the first.
    backend = PDFBackend();
    backend.open(path);
    return path;
  }
};

struct PlacementCase {
  const char* name;
  PageSpec page;
};

// Lets gtest print a failing case by its name rather than by the raw bytes of the PageSpec.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

// Builds a page from an optional /Rotate and an optional crop box, with a media box that defaults
// to US Letter at the origin.
PageSpec with(std::optional<long long> rotate, std::optional<Box> crop = std::nullopt,
              Box media = {0, 0, 612, 792}) {
  PageSpec p;
  p.rotate = rotate;
  p.crop = crop;
  p.media = media;
  return p;
}

class MarkPlacementTest : public PageOverlayTest,
                          public ::testing::WithParamInterface<PlacementCase> {};

// Marks land where the page shows the point, upright, however the page is turned or cropped.
TEST_P(MarkPlacementTest, MarksLandUprightWhereThePageShowsThePoint) {
  auto path = open({GetParam().page});
  // Coordinates are in the rendered page's display space, with y running down. The rectangle spans
  // x 100–160 and y 100–140, so pixel (130, 120) is inside it, (130, 150) is 10 below it and (90,
  // 120) is 10 to its left, on every page variant.
  backend.add_rect(0, 100, 100, 160, 140, "box");
  backend.add_text(0, 40, 200, "Mark", 24);

  auto image = backend.render(0, 1.0);
  EXPECT_TRUE(testing::is_dark(image, 130, 120));
  EXPECT_TRUE(testing::is_white(image, 130, 150));
  EXPECT_TRUE(testing::is_white(image, 90, 120));

  auto chars = RenderDocument(path).page_text(0);
  // The characters come from a separate reader over the written file; exactly four for "Mark"
  // rules out dropped or doubled text.
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].code, U'M');
  EXPECT_NEAR(chars[0].x0, 40, 2);
  // Upright: the line runs to the right and its glyphs sit between its top and baseline.
  EXPECT_GT(chars[3].x0, chars[0].x1);
  EXPECT_NEAR(chars[3].y1, chars[0].y1, 1);
  // With the text placed at y 200 and size 24, the first glyph's box must fall between 195 and
  // 235. Text anchored at a different corner, or flipped, would land outside this band.
  EXPECT_GT(chars[0].y0, 195);
  EXPECT_LT(chars[0].y1, 235);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// RotateNegative90 stores -90 and must place marks exactly as Rotate270 does. Rotate90Cropped
// combines a turn with a crop box that does not start at the origin.
INSTANTIATE_TEST_SUITE_P(
    Pages, MarkPlacementTest,
    ::testing::Values(PlacementCase{"Plain", with(std::nullopt)},
                      PlacementCase{"Rotate90", with(90)}, PlacementCase{"Rotate270", with(270)},
                      PlacementCase{"RotateNegative90", with(-90)},
                      PlacementCase{"CropBox", with(std::nullopt, Box{100, 150, 400, 500})},
                      PlacementCase{"OffsetMediaBox",
                                    with(std::nullopt, std::nullopt, {50, 50, 662, 842})},
                      PlacementCase{"Rotate90Cropped", with(90, Box{20, 30, 500, 700})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageOverlayTest, MarksAreClippedToTheVisiblePage) {
  // The crop box keeps the upper half of the left column of a letter page, which shows 306 wide
  // and 400 tall.
  auto path = open({with(std::nullopt, Box{0, 392, 306, 792})});
  // A rectangle reaching far past the shown half page must not cover the hidden part.
  backend.add_rect(0, 0, 0, 612, 792, "box");
  QPDF pdf;
  pdf.processFile(path.c_str());
  auto form =
      QPDFObjectHandle(pdf.getAllPages()[0]).getKey("/Resources").getKey("/XObject").getKey("/Fx1");
  // The expected /BBox is the crop width 306 − 0 by the height 792 − 392, in the overlay's own
  // coordinates from 0 0, so the form XObject clips the rectangle to the shown area.
  EXPECT_EQ(form.getDict().getKey("/BBox").unparse(), "[ 0 0 306 400 ]");
  auto image = backend.render(0, 1.0);
  EXPECT_EQ(image.width(), 306);
  // Pixel (300, 395) lies near the bottom-right of the shown 306 × 400 area, inside the clipped
  // rectangle.
  EXPECT_TRUE(testing::is_dark(image, 300, 395));
}

TEST_F(PageOverlayTest, WhiteoutHidesOldContentAndNewTextShows) {
  auto path = open({testing::text_page("Secret")});
  auto before = RenderDocument(path).page_text(0);
  ASSERT_FALSE(before.empty());
  const double y = (before.front().y0 + before.front().y1) / 2;
  // Before marking, the first glyph must be dark at mid-height. The later white pixels then show
  // the whiteout hid the ink, not that the fixture had none.
  ASSERT_TRUE(testing::is_dark(backend.render(0, 1.0), before.front().x0 + 3, y, 200));

  // The whiteout is the text's box grown by 2 points on each side: from the first glyph's left and
  // bottom to the last glyph's right and the first glyph's top.
  backend.add_rect(0, before.front().x0 - 2, before.front().y0 - 2, before.back().x1 + 2,
                   before.front().y1 + 2, "whiteout");
  backend.add_text(0, 72, 300, "Replaced");
  auto image = backend.render(0, 1.0);
  // Every whole-point column across each old glyph, along the text's middle line, must now read
  // white.
  for (const auto& ch : before) {
    for (double px = ch.x0; px < ch.x1; px += 1) EXPECT_TRUE(testing::is_white(image, px, y));
  }
  EXPECT_NE(testing::page_text(path, 0).find("Replaced"), std::string::npos);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(PageOverlayTest, ImageKeepsItsAspectAndTransparency) {
  auto path = open({PageSpec{}});
  // Red on the left half, fully transparent on the right.
  RasterImage sig(20, 10, RasterImage::Format::rgba, 255, 0, 0, 255);
  for (int y = 0; y < 10; ++y) {
    for (int x = 10; x < 20; ++x) sig.pixel(x, y)[3] = 0;
  }
  // The 20 × 10 image is placed at (100, 50) and keeps its 2:1 aspect. At a 90-point height it
  // spans x 100–280 and y 50–140, so its red half covers x 100–190 and its transparent half x
  // 190–280.
  backend.add_image(0, 100, 50, sig);
  auto image = backend.render(0, 1.0);
  EXPECT_EQ(testing::rgb_at(image, 140, 95), (std::array<int, 3>{255, 0, 0}));
  // (240, 95) lies in the transparent half, so the page's white must show through instead of a
  // black or red fill.
  EXPECT_TRUE(testing::is_white(image, 240, 95));
  EXPECT_TRUE(testing::is_white(image, 140, 145));  // below its 90-point height
  EXPECT_TRUE(testing::is_white(image, 95, 95));
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(PageOverlayTest, StrokeAndHighlightColours) {
  auto path = open({PageSpec{}});
  // A 6-point red stroke runs along y 100 from x 100 to 200, and its midpoint must be pure red.
  // The add_rect call passes no style and is expected to give the translucent highlight checked
  // below.
  backend.add_stroke(0, {{100, 100}, {200, 100}}, 6, {1, 0, 0});
  backend.add_rect(0, 300, 300, 400, 400);
  auto image = backend.render(0, 1.0);
  EXPECT_EQ(testing::rgb_at(image, 150, 100), (std::array<int, 3>{255, 0, 0}));
  auto highlight = testing::rgb_at(image, 350, 350);
  // Yellow at 0.32 over white: red and green stay high, blue drops to about 0.68.
  EXPECT_GT(highlight[0], 245);
  // 255 × 0.68 ≈ 173, with 6 levels of slack for the renderer's rounding.
  EXPECT_NEAR(highlight[2], 255 * 0.68, 6);
}

// The same four marks go onto two identical pages turned by 90. One page gets four separate calls,
// the other a single add_marks batch with the same arguments, including the first line's
// Times-Roman font and green colour. The two renders must match pixel for pixel.
TEST_F(PageOverlayTest, BatchGivesTheSamePageAsSeparateMarks) {
  const std::vector<PageSpec> pages{with(90)};
  open(pages, "separate.pdf");
  backend.add_text(0, 50, 50, "First line", 14, "Times-Roman", {0, 0.5, 0});
  backend.add_text(0, 50, 70, "Second line", 14);
  backend.add_rect(0, 40, 40, 200, 100);
  backend.add_check(0, 300, 300);
  auto separate = backend.render(0, 1.0);

  auto path = open(pages, "batch.pdf");
  backend.add_marks(0, PageMarks()
                           .text(50, 50, "First line", 14, "Times-Roman", {0, 0.5, 0})
                           .text(50, 70, "Second line", 14)
                           .rect(40, 40, 200, 100)
                           .check(300, 300));
  EXPECT_EQ(backend.render(0, 1.0), separate);
  EXPECT_NE(testing::page_text(path, 0).find("Second line"), std::string::npos);
}

// Marks on page 1 of a form document with extras must keep the title, the outlines and the single
// field. Each add_text call adds its own form XObject, named /Fx1 and then /Fx2 in call order.
TEST_F(PageOverlayTest, MarkKeepsTheWholeDocument) {
  auto path = (dir / "form.pdf").string();
  testing::FormSpec spec;
  spec.pages = {PageSpec{}, PageSpec{}};
  spec.fields = {testing::text_field("Name", 1, {100, 500, 300, 520})};
  spec.document_extras = true;
  testing::write_form_pdf(path, spec);
  backend.open(path);
  backend.add_text(1, 72, 72, "caf\xC3\xA9 \xE4\xB8\xAD");
  backend.add_text(1, 72, 100, "Second");

  QPDF pdf;
  pdf.processFile(path.c_str());
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Form fixture");
  EXPECT_TRUE(pdf.getRoot().getKey("/Outlines").isDictionary());
  EXPECT_EQ(pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 1);
  // Two marks, two overlays under distinct names.
  auto xobjects = QPDFObjectHandle(pdf.getAllPages()[1]).getKey("/Resources").getKey("/XObject");
  EXPECT_TRUE(xobjects.hasKey("/Fx1"));
  EXPECT_TRUE(xobjects.hasKey("/Fx2"));
  // Text extraction is expected to return the word before the space intact and the text after it
  // as a question mark.
  EXPECT_NE(testing::page_text(path, 1).find("caf\xC3\xA9 ?"), std::string::npos);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// Three failing calls are tried: a page index past the only page, an unknown font name and a NaN
// stroke width, the last two with CanvasError specifically. Afterwards the file's bytes must be
// unchanged, and neither temporary folder may hold a file whose name starts with paperwren_.
TEST_F(PageOverlayTest, FailuresLeaveTheFileUnchanged) {
  auto path = open({PageSpec{}});
  const auto bytes = testing::read_bytes(path);
  EXPECT_ANY_THROW(backend.add_text(1, 0, 0, "x"));
  EXPECT_THROW(backend.add_text(0, 0, 0, "x", 12, "Wingdings"), CanvasError);
  EXPECT_THROW(backend.add_stroke(0, {{0, 0}, {1, 1}}, std::nan("")), CanvasError);
  EXPECT_EQ(testing::read_bytes(path), bytes);
  for (const auto& folder : {tmp.path(), dir.path()}) {
    for (const auto& p : testing::list_dir(folder)) {
      EXPECT_FALSE(p.filename().string().starts_with("paperwren_")) << p;
    }
  }
}

// The first page as poppler's pdftoppm draws it at one pixel per point: a second reader, so
// that marks are shown to land in place beyond the one the program renders with.
RasterImage render_with_poppler(const testing::fs::path& pdf, const testing::fs::path& folder) {
  const testing::fs::path prefix = folder / "poppler";
  // -r 72 gives one pixel per point, and -f 1 -l 1 limits output to the first page. -singlefile
  // writes prefix.ppm without a page-number suffix, which is the name read next.
  EXPECT_EQ(testing::run_quietly({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile",
                                  pdf.string(), prefix.string()}),
            0);
  const std::string ppm = testing::read_bytes(prefix.string() + ".ppm");
  std::istringstream in(ppm);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // A P6 header is four whitespace-separated tokens. get() consumes the single whitespace byte
  // after the maximum value so the pixel data starts at the next read.
  in.get();
  EXPECT_EQ(magic, "P6");
  RasterImage image(width, height, RasterImage::Format::rgb);
  // Reads three bytes per pixel, width × height × 3 in all, straight into the RGB image buffer.
  in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(width) * height * 3);
  return image;
}

struct UnbalancedCase {
  const char* name;
  std::string content;
};

class UnbalancedContentTest : public PageOverlayTest,
                              public ::testing::WithParamInterface<UnbalancedCase> {};

// Whatever state the page's own content leaves behind, a mark lands where it was placed, at its
// size, in both readers.
TEST_P(UnbalancedContentTest, MarkLandsInPlaceAtItsSize) {
  PageSpec page;
  page.content = GetParam().content;
  auto path = open({page});
  // The rectangle spans x 100–300 and y 100–200 in display space. The checks below sample three
  // points inside it (near each corner and at the centre) and four points 4 pixels outside each
  // edge.
  backend.add_rect(0, 100, 100, 300, 200, "box");
  EXPECT_TRUE(testing::passes_qpdf_check(path));

  const RasterImage own = backend.render(0, 1.0);
  const RasterImage poppler = render_with_poppler(path, dir.path());
  for (const RasterImage* image : {&own, &poppler}) {
    const char* reader = image == &own ? "renderer" : "pdftoppm";
    // A letter page at one pixel per point must come out 612 wide from both readers, or the pixel
    // positions below would not be comparable.
    ASSERT_EQ(image->width(), 612) << reader;
    for (auto [x, y] : {std::pair{103, 103}, {200, 150}, {297, 197}}) {
      EXPECT_TRUE(testing::is_dark(*image, x, y)) << reader << " at " << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{200, 96}, {200, 204}, {96, 150}, {304, 150}}) {
      EXPECT_TRUE(testing::is_white(*image, x, y)) << reader << " at " << x << ", " << y;
    }
  }
}

// Each content stream leaves state behind for whatever follows it: an unclosed q with a scaling
// cm, a Q with no matching q, nested unclosed saves, stray restores before an unclosed save, or a
// BT text object left open with a changed render mode.
INSTANTIATE_TEST_SUITE_P(
    Contents, UnbalancedContentTest,
    ::testing::Values(UnbalancedCase{"unclosed_cm", "q 0.1 0 0 0.1 0 0 cm 0 0 1 rg 0 0 50 50 re f"},
                      UnbalancedCase{"stray_restore", "Q 0 0 1 rg 0 0 50 50 re f"},
                      UnbalancedCase{"two_unclosed", "q 2 0 0 2 0 0 cm q 0.1 0 0 0.1 0 0 cm"},
                      UnbalancedCase{"stray_then_unclosed", "Q Q q 0.5 0 0 0.5 300 300 cm 1 g"},
                      UnbalancedCase{"unclosed_text", "BT /F1 12 Tf 400 700 Td (open) Tj 3 Tr"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paperwren
