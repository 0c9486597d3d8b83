/*
 * Covers PDFBackend's file-level behaviour: opening and counting pages, page size and render
 * extent, the mapping from display to user space, media boxes read after open, and the atomic
 * rewrite and save-as paths. Each test writes its own fixture into a temporary folder. Rewrite
 * tests then scan that folder and the scoped temporary folder for leftover paperwren_*.pdf files.
 * A stream provider that throws part-way makes a write fail, so the tests can check that the
 * original bytes survive.
 */
#include "backend/pdf_backend.hpp"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/files.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using testing::Box;
using testing::PageSpec;

class PDFBackendTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;

  // Writes the pages to dir/name and returns the path without opening it, so each test decides
  // when to open the file and with which backend.
  std::string make(const std::vector<PageSpec>& pages, const std::string& name = "doc.pdf") {
    auto path = dir / name;
    testing::write_pdf(path, pages);
    return path.string();
  }

  // Temporary files of rewrites, beside the document (where they are made) or in the system
  // temporary folder.
  std::vector<fs::path> rewrite_leftovers() {
    std::vector<fs::path> out;
    for (const auto& folder : {tmp.path(), dir.path()}) {
      for (auto& p : testing::list_dir(folder)) {
        auto name = p.filename().string();
        if (name.starts_with("paperwren_") && name.ends_with(".pdf")) out.push_back(p);
      }
    }
    return out;
  }
};

TEST_F(PDFBackendTest, QueriesBeforeOpenFail) {
  PDFBackend backend;
  // path() is empty before any open, while every page query throws.
  EXPECT_FALSE(backend.path());
  EXPECT_ANY_THROW(backend.page_count());
  EXPECT_ANY_THROW(backend.render(0));
}

TEST_F(PDFBackendTest, OpenCountsPages) {
  PDFBackend backend;
  auto path = make({testing::text_page("One"), testing::text_page("Two")});
  EXPECT_EQ(backend.open(path), 2);
  EXPECT_EQ(backend.page_count(), 2);
  EXPECT_EQ(backend.path(), path);
}

TEST_F(PDFBackendTest, FailedOpenStillStoresThePath) {
  PDFBackend backend;
  auto path = (dir / "broken.pdf").string();
  testing::write_bytes(path, "%PDF-1.7\nthis is not a document\n");
  EXPECT_ANY_THROW(backend.open(path));
  EXPECT_EQ(backend.path(), path);
}

// Expected page_size and rendered extent per page variant. page_size reports the media box only,
// so rotation and cropping change the image dimensions but not the size.
struct GeometryCase {
  const char* name;
  friend void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }
  PageSpec page;
  MediaBoxSize size;
  double scale;
  int width, height;
};

class PageGeometryTest : public PDFBackendTest,
                         public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PageGeometryTest, SizeAndRenderExtent) {
  const auto& c = GetParam();
  PDFBackend backend;
  backend.open(make({c.page}));
  EXPECT_EQ(backend.page_size(0), c.size);
  auto image = backend.render(0, c.scale);
  EXPECT_EQ(image.width(), c.width);
  EXPECT_EQ(image.height(), c.height);
  EXPECT_EQ(image.format(), RasterImage::Format::rgb);
}

PageSpec rotated(long long degrees) {
  PageSpec p;
  p.rotate = degrees;
  return p;
}

PageSpec cropped() {
  PageSpec p;
  p.crop = Box{0, 0, 300, 400};
  return p;
}

PageSpec media(Box b, bool inherit = false) {
  PageSpec p;
  p.media = b;
  p.inherit_media_box = inherit;
  return p;
}

// Image extents are the ceiling of points times scale: 612 × 0.1 = 61.2 gives 62, and 792 × 1.15 =
// 910.8 gives 911. ReversedMedia reports signed differences, −612 by −792, yet still renders 612 ×
// 792.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageGeometryTest,
    ::testing::Values(
        GeometryCase{"LetterDefault", {}, {612, 792}, 1.15, 704, 911},
        GeometryCase{"LetterUnit", {}, {612, 792}, 1.0, 612, 792},
        GeometryCase{"LetterQuarter", {}, {612, 792}, 0.25, 153, 198},
        GeometryCase{"LetterMax", {}, {612, 792}, 4.0, 2448, 3168},
        GeometryCase{"LetterThumb", {}, {612, 792}, 0.18, 111, 143},
        GeometryCase{"LetterCheck", {}, {612, 792}, 0.1, 62, 80},
        GeometryCase{"Rotate90", rotated(90), {612, 792}, 1.0, 792, 612},
        GeometryCase{"Rotate270", rotated(270), {612, 792}, 1.0, 792, 612},
        GeometryCase{"RotateNegative90", rotated(-90), {612, 792}, 1.0, 792, 612},
        GeometryCase{"CropBox", cropped(), {612, 792}, 1.0, 300, 400},
        GeometryCase{"OffsetMedia", media({50, 50, 662, 842}), {612, 792}, 1.0, 612, 792},
        GeometryCase{"InheritedMedia", media({0, 0, 200, 100}, true), {200, 100}, 1.0, 200, 100},
        GeometryCase{"ReversedMedia", media({612, 792, 0, 0}), {-612, -792}, 1.0, 612, 792}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits check right after an open reads the file as it stands then, not as it was opened.
TEST_F(PDFBackendTest, MediaBoxesFollowTheFileChangedAfterOpen) {
  PDFBackend backend;
  const auto path = make({media({0, 0, 612, 792}), media({0, 0, 612, 792})});
  backend.open(path);
  // Renaming another file over the path replaces it on disk while the backend stays open. The
  // one-page result shows that page_media_boxes reads the path again.
  fs::rename(make({media({0, 0, 200, 100})}, "other.pdf"), path);
  const auto boxes = backend.page_media_boxes(10);
  ASSERT_EQ(boxes.page_count, 1u);
  ASSERT_TRUE(boxes.boxes[0]);
  EXPECT_EQ(*boxes.boxes[0], (MediaBoxSize{200, 100}));
}

TEST_F(PDFBackendTest, MediaBoxesFollowAnEditAfterOpen) {
  PDFBackend backend;
  backend.open(make({media({0, 0, 612, 792}), media({0, 0, 300, 400})}));
  // The copy is taken before the delete, and it reads the same path, so it also finds only the one
  // page left.
  PDFBackend copy = backend;
  backend.delete_page(0);
  const auto boxes = backend.page_media_boxes(10);
  ASSERT_EQ(boxes.page_count, 1u);
  EXPECT_EQ(*boxes.boxes[0], (MediaBoxSize{300, 400}));
  // A copy taken before the edit reads the same file.
  EXPECT_EQ(copy.page_media_boxes(10).page_count, 1u);
  // A second check reads the file again and finds the same.
  EXPECT_EQ(backend.page_media_boxes(10).page_count, 1u);
}

TEST_F(PDFBackendTest, ZeroWidthPageDoesNotRender) {
  PDFBackend backend;
  backend.open(make({media({0, 0, 0, 792})}));
  // A zero-width media box is still reported by page_size, but rendering it throws.
  EXPECT_EQ(backend.page_size(0), (MediaBoxSize{0, 792}));
  EXPECT_ANY_THROW(backend.render(0, 1.0));
}

TEST_F(PDFBackendTest, PageIndexOutsideDocumentFails) {
  PDFBackend backend;
  backend.open(make({PageSpec{}}));
  EXPECT_ANY_THROW(backend.page_size(1));
  EXPECT_ANY_THROW(backend.page_size(-1));
  EXPECT_ANY_THROW(backend.render(1));
}

TEST_F(PDFBackendTest, RenderIsWhitePaperWithInk) {
  PDFBackend backend;
  backend.open(make({testing::text_page("Hello")}));
  auto image = backend.render(0, 1.0);
  const uint8_t* corner = image.pixel(image.width() - 1, image.height() - 1);
  // A white corner sums to 3 × 255 = 765 across its three channels.
  EXPECT_EQ(corner[0] + corner[1] + corner[2], 3 * 255);
  int dark = 0;
  // Counts pixels whose red channel is below 128 in an 80 × 30 band where the fixture places its
  // text; more than 20 shows that ink was drawn.
  for (int y = 80; y < 110; ++y)
    for (int x = 70; x < 150; ++x) dark += image.pixel(x, y)[0] < 128;
  EXPECT_GT(dark, 20);
}

struct DisplayCase {
  const char* name;
  friend void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }
  PageSpec page;
  double width, height;
  // Display point (10, 20) in user space.
  double ux, uy;
};

class PageDisplayTest : public PDFBackendTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(PageDisplayTest, MapsDisplayPointsToUserSpace) {
  const auto& c = GetParam();
  PDFBackend backend;
  backend.open(make({c.page}));
  auto display = backend.page_display(0);
  EXPECT_NEAR(display.width, c.width, 1e-3);
  EXPECT_NEAR(display.height, c.height, 1e-3);
  auto [ux, uy] = display.display_to_user.apply(10, 20);
  EXPECT_NEAR(ux, c.ux, 1e-3);
  EXPECT_NEAR(uy, c.uy, 1e-3);
}

PageSpec crop_offset() {
  PageSpec p;
  p.crop = Box{100, 200, 400, 600};
  return p;
}

// Plain flips y, so (10, 20) maps to (10, 792 − 20) = (10, 772). Rotate90 swaps the axes to give
// (20, 10). Rotate180 gives (612 − 10, 20) and Rotate270 gives (612 − 20, 792 − 10). Crop and
// OffsetMedia add the box's left edge and flip against its top: (100 + 10, 600 − 20) and (50 + 10,
// 842 − 20).
INSTANTIATE_TEST_SUITE_P(
    Pages, PageDisplayTest,
    ::testing::Values(DisplayCase{"Plain", {}, 612, 792, 10, 772},
                      DisplayCase{"Rotate90", rotated(90), 792, 612, 20, 10},
                      DisplayCase{"Rotate180", rotated(180), 612, 792, 602, 20},
                      DisplayCase{"Rotate270", rotated(270), 792, 612, 592, 782},
                      DisplayCase{"Crop", crop_offset(), 300, 400, 110, 580},
                      DisplayCase{"OffsetMedia", media({50, 50, 662, 842}), 612, 792, 60, 822}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream whose data cannot be produced, so that writing fails part-way.
class FailingProvider : public QPDFObjectHandle::StreamDataProvider {
 public:
  // Some bytes go into the pipeline first, so the writer has already produced output when the
  // exception arrives.
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    pipeline->writeCStr("partial");
    throw std::runtime_error("disk full");
  }
};

TEST_F(PDFBackendTest, FailedRewriteLeavesTheFileUnchanged) {
  PDFBackend backend;
  auto path = make({testing::text_page("Keep")});
  backend.open(path);
  const auto before = testing::read_bytes(path);

  auto pdf = backend.load();
  auto stream = QPDFObjectHandle::newStream(pdf.get());
  stream.replaceStreamData(std::make_shared<FailingProvider>(), QPDFObjectHandle::newNull(),
                           QPDFObjectHandle::newNull());
  // Hanging the failing stream on the catalog makes it reachable from the root, so any full write
  // of the document reaches the provider.
  pdf->getRoot().replaceKey("/Broken", stream);
  // The provider's exception must surface from _atomic_writer, and the original file must keep its
  // bytes.
  EXPECT_ANY_THROW(backend._atomic_writer(*pdf));

  EXPECT_EQ(testing::read_bytes(path), before);
  // The partial copy of the document does not linger in the temporary directory.
  EXPECT_TRUE(rewrite_leftovers().empty());
}

TEST_F(PDFBackendTest, RewritesReplaceTheFileAndLeaveNoTemporaryFile) {
  PDFBackend backend;
  auto path = make({PageSpec{}, PageSpec{}});
  backend.open(path);
  // Two rewrites in a row. /Info is created as an indirect dictionary if the fixture has none,
  // each pass sets a title, and the second must fully replace the first, so the reloaded title is
  // "v1".
  for (int i = 0; i < 2; ++i) {
    auto pdf = backend.load();
    if (!pdf->getTrailer().hasKey("/Info")) {
      pdf->getTrailer().replaceKey("/Info",
                                   pdf->makeIndirectObject(QPDFObjectHandle::newDictionary()));
    }
    pdf->getTrailer().getKey("/Info").replaceKey(
        "/Title", QPDFObjectHandle::newUnicodeString("v" + std::to_string(i)));
    backend._atomic_writer(*pdf);
  }
  EXPECT_TRUE(rewrite_leftovers().empty());
  auto pdf = backend.load();
  EXPECT_EQ(pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "v1");
}

TEST_F(PDFBackendTest, SaveAsMovesThePath) {
  PDFBackend backend;
  auto path = make({PageSpec{}});
  backend.open(path);
  auto target = (dir / "copy.pdf").string();
  // The file is rewritten with three pages after open. save_as copies what is on disk now,
  // switches path() to the target, and page_count then reflects the new file.
  testing::write_pdf(path, {PageSpec{}, PageSpec{}, PageSpec{}});
  backend.save_as(target);
  EXPECT_EQ(backend.path(), target);
  EXPECT_EQ(backend.page_count(), 3);
  EXPECT_EQ(testing::read_bytes(target), testing::read_bytes(path));
}

TEST_F(PDFBackendTest, FailedSaveAsKeepsThePath) {
  PDFBackend backend;
  auto path = make({PageSpec{}});
  backend.open(path);
  // A target inside a folder that does not exist makes save_as throw, and path() still names the
  // original file.
  EXPECT_ANY_THROW(backend.save_as((dir / "missing" / "copy.pdf").string()));
  EXPECT_EQ(backend.path(), path);
}

}  // namespace
}  // namespace paperwren
