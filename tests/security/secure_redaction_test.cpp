/*
 * Tests secure_redact_raster and verify_no_text_in_redacted_regions. secure_redact_raster replaces
 * one page with an image of it rendered at a chosen resolution, blackened inside the marked
 * rectangles. verify_no_text_in_redacted_regions reports whether text objects remain on a page.
 * Most tests render the page first, decode the one image the redacted page holds with
 * only_image_of, and compare it pixel by pixel with expect_burned. Others check what the rest of
 * the document keeps, how the resolution drops to fit a memory budget and a time limit, and that
 * each refusal leaves the file unchanged with no paperwren_ temporary files. Scoped helpers swap
 * the time limit, render function and clock for one test and restore them on destruction.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <thread>
#include <utility>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/page_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using testing::PageSpec;

// Inclusive pixel rectangle.
struct PixelBox {
  // x0 to x1 and y0 to y1 both include their ends, so {50, 60, 50, 60} is one pixel.
  int x0, y0, x1, y1;
};

// The single image XObject that a redacted page holds, decoded.
struct StoredImage {
  // width and height are read from the image dictionary. pixels holds the decoded stream, which
  // expect_burned reads as three bytes per pixel.
  int width = 0;
  int height = 0;
  std::string pixels;
};

std::string decoded(QPDFObjectHandle stream) {
  // qpdf_dl_generalized removes general filters such as Flate and leaves specialized image
  // compression in place.
  auto data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

StoredImage only_image_of(QPDFPageObjectHelper page) {
  // The EXPECTs flag a page whose XObjects are not exactly one Flate-compressed image. The first
  // XObject found is then decoded anyway.
  auto xobjects = page.getObjectHandle().getKey("/Resources").getKey("/XObject");
  EXPECT_TRUE(xobjects.isDictionary());
  auto keys = xobjects.getKeys();
  EXPECT_EQ(keys.size(), 1u);
  auto image = xobjects.getKey(*keys.begin());
  EXPECT_TRUE(image.getDict().getKey("/Subtype").isNameAndEquals("/Image"));
  EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/FlateDecode"));
  StoredImage out;
  out.width = image.getDict().getKey("/Width").getIntValueAsInt();
  out.height = image.getDict().getKey("/Height").getIntValueAsInt();
  out.pixels = decoded(image);
  return out;
}

// Every pixel inside one of `boxes` is black in `after`; every other pixel equals `before`.
void expect_burned(const RasterImage& before, const StoredImage& after,
                   const std::vector<PixelBox>& boxes) {
  // The sizes must match the render before any pixel is compared.
  ASSERT_EQ(after.width, before.width());
  ASSERT_EQ(after.height, before.height());
  ASSERT_EQ(after.pixels.size(), before.stride() * before.height());
  // Reporting stops after five wrong pixels so a wholesale mismatch does not flood the log. Each
  // wrong pixel counts once, at its first bad channel.
  int wrong = 0;
  for (int y = 0; y < before.height() && wrong < 5; ++y) {
    for (int x = 0; x < before.width() && wrong < 5; ++x) {
      bool inside = false;
      for (const auto& b : boxes) inside |= x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
      // Rows are read as packed RGB. Pixel (10, 2) of a 612-wide image starts at byte (2 * 612 +
      // 10) * 3 = 3702.
      const auto* got = reinterpret_cast<const uint8_t*>(after.pixels.data()) +
                        (static_cast<size_t>(y) * before.width() + x) * 3;
      const uint8_t* want = before.pixel(x, y);
      for (int k = 0; k < 3; ++k) {
        const int expected = inside ? 0 : want[k];
        if (got[k] != expected) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << k << " is " << int(got[k])
                        << ", expected " << expected;
          ++wrong;
          break;
        }
      }
    }
  }
}

// A page with something to see in every corner, so that misplaced pixels show.
PageSpec busy_page(const std::string& text, testing::Box media = {0, 0, 612, 792}) {
  // Adds a blue square at the origin, a red square at the top right of a 612 by 792 page, and a
  // green bar 12 points wide at x = 300, all in PDF user space.
  PageSpec spec = testing::text_page(text, media);
  spec.content +=
      " 0.2 0.5 0.8 rg 0 0 100 100 re f 1 0 0 rg 512 692 100 100 re f"
      " 0 0.6 0 rg 300 0 12 792 re f";
  return spec;
}

class SecureRedactionTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;

  // Writes the pages to work.pdf in dir and returns its path. Each call overwrites the same file.
  std::string make(const std::vector<PageSpec>& pages) {
    auto path = (dir / "work.pdf").string();
    testing::write_pdf(path, pages);
    return path;
  }

  // Temporary files of the rewrite still lying beside the document or in the system temporary
  // directory.
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> out;
    for (const auto& folder : {tmp.path(), dir.path()}) {
      for (const auto& p : testing::list_dir(folder)) {
        if (p.filename().string().starts_with("paperwren_")) out.push_back(p);
      }
    }
    return out;
  }
};

// rects are the marks in points as passed to secure_redact_raster. black lists the inclusive pixel
// boxes expected to be black at 72 dpi.
struct RectCase {
  const char* name;
  std::vector<PageRect> rects;
  std::vector<PixelBox> black;
};

class RedactRectsTest : public SecureRedactionTest,
                        public ::testing::WithParamInterface<RectCase> {};

// At 72 dpi one point is one pixel, so the expected boxes can be read off the marks.
TEST_P(RedactRectsTest, BlackensExactlyTheMarkedPixels) {
  const auto& c = GetParam();
  auto path = make({busy_page("Confidential")});
  const RasterImage before = RenderDocument(path).render(0, 1.0);

  secure_redact_raster(path, 0, c.rects, 72);

  auto pdf = load_pdf(path);
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  ASSERT_EQ(pages.size(), 1u);
  expect_burned(before, only_image_of(pages[0]), c.black);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_TRUE(leftovers().empty());
}

// The cases show the rules. Corners are sorted, and coordinates truncate, so 10.9 becomes 10. A
// click with no area still blackens the pixel under it. Marks are clipped to 0..611 by 0..791, so
// {600, 780, 700, 900} blackens 600..611 by 780..791, and a mark wholly outside blackens nothing.
INSTANTIATE_TEST_SUITE_P(
    Marks, RedactRectsTest,
    ::testing::Values(RectCase{"none", {}, {}},
                      RectCase{"in_order", {{10, 20, 30, 40}}, {{10, 20, 30, 40}}},
                      RectCase{"reversed_corners", {{30, 40, 10, 20}}, {{10, 20, 30, 40}}},
                      RectCase{
                          "fractions_truncate", {{10.9, 20.2, 30.7, 40.99}}, {{10, 20, 30, 40}}},
                      RectCase{"zero_area_click", {{50.7, 60.2, 50.7, 60.2}}, {{50, 60, 50, 60}}},
                      RectCase{"one_column", {{100, 10, 100, 20}}, {{100, 10, 100, 20}}},
                      RectCase{"past_bottom_right", {{600, 780, 700, 900}}, {{600, 780, 611, 791}}},
                      RectCase{"past_top_left", {{-5, -8, 3, 4}}, {{0, 0, 3, 4}}},
                      RectCase{"wholly_outside", {{700, 0, 800, 10}, {-20, -20, -1, -1}}, {}},
                      RectCase{"several",
                               {{0, 0, 611, 0}, {200, 300, 250, 350}},
                               {{0, 0, 611, 0}, {200, 300, 250, 350}}}),
    [](const auto& info) { return std::string(info.param.name); });

// At 300 dpi the scale is 300 / 72, so a Letter page becomes 612 * 300 / 72 = 2550 by 792 * 300 /
// 72 = 3300 pixels.
TEST_F(SecureRedactionTest, DefaultResolutionIs300Dpi) {
  auto path = make({busy_page("Confidential")});
  const double scale = 300 / 72.0;
  const RasterImage before = RenderDocument(path).render(0, scale);

  secure_redact_raster(path, 0, {{10, 20, 30, 40}});

  auto pdf = load_pdf(path);
  auto page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0);
  const StoredImage image = only_image_of(page);
  EXPECT_EQ(image.width, 2550);
  EXPECT_EQ(image.height, 3300);
  // int(10 x 300/72) = 41, int(30 x 300/72) = 125, int(20 x 300/72) = 83, int(40 x 300/72) = 166.
  expect_burned(before, image, {{41, 83, 125, 166}});
}

// The redacted page keeps its MediaBox and loses its annotations and its rotation.
TEST_F(SecureRedactionTest, ImagePageCoversThePageAndShowsAsRendered) {
  auto path = make({busy_page("Confidential")});
  secure_redact_raster(path, 0, {{100, 100, 200, 150}}, 72);

  auto pdf = load_pdf(path);
  auto page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0);
  auto oh = page.getObjectHandle();
  EXPECT_EQ(oh.getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
  EXPECT_FALSE(oh.hasKey("/Annots"));
  EXPECT_FALSE(oh.hasKey("/Rotate"));

  // The page drawn at one pixel per point reproduces the stored image.
  const StoredImage stored = only_image_of(page);
  const RasterImage shown = RenderDocument(path).render(0, 1.0);
  ASSERT_EQ(shown.stride() * shown.height(), stored.pixels.size());
  int far_off = 0;
  for (size_t i = 0; i < stored.pixels.size(); ++i) {
    // A byte counts as far off only when it differs by more than 8, so small differences in the
    // renderer's output are tolerated.
    far_off += std::abs(int(shown.data()[i]) - int(uint8_t(stored.pixels[i]))) > 8;
  }
  EXPECT_EQ(far_off, 0);
}

// A page with /Rotate 90 renders 792 pixels wide. The redacted page is stored already turned, as
// 792 by 612 with no /Rotate, and the mark is given in the rendered image's pixels.
TEST_F(SecureRedactionTest, RotatedPageIsRedactedAsDisplayed) {
  PageSpec rotated = busy_page("Sideways");
  rotated.rotate = 90;
  auto path = make({rotated});
  const RasterImage before = RenderDocument(path).render(0, 1.0);
  ASSERT_EQ(before.width(), 792);

  secure_redact_raster(path, 0, {{700, 10, 780, 60}}, 72);

  auto pdf = load_pdf(path);
  auto page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0);
  EXPECT_FALSE(page.getObjectHandle().hasKey("/Rotate"));
  EXPECT_EQ(page.getObjectHandle().getKey("/MediaBox").unparse(), "[ 0 0 792 612 ]");
  expect_burned(before, only_image_of(page), {{700, 10, 780, 60}});
}

// Pages 0 and 2 must render identically at half scale. Page 1 becomes an image, so it yields no
// text.
TEST_F(SecureRedactionTest, OtherPagesStayInOrderAndUnchanged) {
  auto path = make({busy_page("First"), busy_page("Second"), busy_page("Third")});
  std::vector<RasterImage> before;
  {
    RenderDocument doc(path);
    for (int i = 0; i < 3; ++i) before.push_back(doc.render(i, 0.5));
  }

  secure_redact_raster(path, 1, {{0, 0, 50, 50}}, 72);

  RenderDocument doc(path);
  ASSERT_EQ(doc.page_count(), 3);
  EXPECT_EQ(doc.render(0, 0.5), before[0]);
  EXPECT_EQ(doc.render(2, 0.5), before[2]);
  auto text = [&](int i) {
    std::u32string s;
    for (const auto& c : doc.page_text(i)) s += c.code;
    return s;
  };
  EXPECT_EQ(text(0), U"First");
  EXPECT_TRUE(text(1).empty());
  EXPECT_EQ(text(2), U"Third");
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(SecureRedactionTest, KeepsOnlyTheOtherPagesFormAtDocumentLevelAndNoTraceOfTheOldPage) {
  auto path = (dir / "rich.pdf").string();
  testing::write_rich_pdf(path, 3);

  // Page 0 links to page 1: that link must not carry the old page into the new file.
  secure_redact_raster(path, 1, {}, 72);

  auto pdf = load_pdf(path);
  // The form stays for the field on page 0, and so do the bookmark and the named destination;
  // the rest of the catalog goes.
  EXPECT_EQ(pdf->getTrailer().getKey("/Root").getKeys(),
            (std::set<std::string>{"/AcroForm", "/Names", "/Outlines", "/Pages", "/Type"}));
  EXPECT_EQ(pdf->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 1);
  // /Info is not carried over either.
  EXPECT_FALSE(pdf->getTrailer().hasKey("/Info"));
  EXPECT_TRUE(pdf->isLinearized());
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  ASSERT_EQ(pages.size(), 3u);
  // The link on page 0 now points at the new second page.
  auto link_target = pages[0].getAnnotations("/Link").at(0).getObjectHandle().getKey("/Dest");
  EXPECT_EQ(link_target.getArrayItem(0).getObjGen(), pages[1].getObjectHandle().getObjGen());

  // Exactly three /Page dictionaries means the old second page was not kept beside its
  // replacement, and no stream may still hold its text "Page 2".
  int page_objects = 0;
  for (auto& object : pdf->getAllObjects()) {
    page_objects += object.isDictionaryOfType("/Page");
    if (!object.isStream()) continue;
    EXPECT_EQ(decoded(object).find("Page 2"), std::string::npos) << object.unparse();
  }
  EXPECT_EQ(page_objects, 3);
  EXPECT_NE(testing::read_bytes(path).find("/ObjStm"), std::string::npos);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(SecureRedactionTest, RedactingTwiceKeepsEarlierMarksBlack) {
  auto path = make({busy_page("Confidential")});
  // The second redaction renders the already-burned page, so the first mark stays black. 612 is
  // the row width in pixels at 72 dpi.
  secure_redact_raster(path, 0, {{10, 10, 40, 40}}, 72);
  const RasterImage once = RenderDocument(path).render(0, 1.0);

  secure_redact_raster(path, 0, {{300, 300, 320, 330}}, 72);

  auto pdf = load_pdf(path);
  auto page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0);
  const StoredImage twice = only_image_of(page);
  for (int y = 10; y <= 40; ++y) {
    for (int x = 10; x <= 40; ++x) {
      ASSERT_EQ(twice.pixels.substr((static_cast<size_t>(y) * 612 + x) * 3, 3),
                std::string(3, '\0'));
    }
  }
  // (320, 330) is white after the first redaction and black after the second, as the far corner of
  // the inclusive second mark.
  EXPECT_EQ(once.pixel(320, 330)[0], 255);
  EXPECT_EQ(twice.pixels[(330 * 612 + 320) * 3], '\0');
}

TEST_F(SecureRedactionTest, RefusalsLeaveTheFileAndTempDirUntouched) {
  auto path = make({busy_page("One")});
  const std::string original = testing::read_bytes(path);

  // Page 1 does not exist in a one-page file, and -1 is negative. A resolution of 0 and a NaN
  // coordinate are rejected as invalid arguments.
  EXPECT_THROW(secure_redact_raster(path, 1, {}), std::exception);
  EXPECT_THROW(secure_redact_raster(path, -1, {}), std::exception);
  EXPECT_THROW(secure_redact_raster(path, 0, {}, 0), std::invalid_argument);
  EXPECT_THROW(secure_redact_raster(path, 0, {{NAN, 0, 1, 1}}), std::invalid_argument);

  EXPECT_EQ(testing::read_bytes(path), original);
  EXPECT_TRUE(leftovers().empty());
}

// Sets the process's render time limit for the lifetime of the object.
class ScopedRenderTimeLimit {
 public:
  // Saves the current limit before setting the new one, so the destructor puts back whatever was
  // in force.
  explicit ScopedRenderTimeLimit(std::chrono::milliseconds limit) : previous_(render_time_limit()) {
    set_render_time_limit(limit);
  }
  ~ScopedRenderTimeLimit() { set_render_time_limit(previous_); }

 private:
  std::chrono::milliseconds previous_;
};

// Puts a drawing of known cost in the redaction's place for the lifetime of the object.
class ScopedRedactionRender {
 public:
  explicit ScopedRedactionRender(RedactionRender render) {
    set_redaction_render(std::move(render));
  }
  // Unlike the time limit, no previous render is kept: the destructor installs an empty one.
  ~ScopedRedactionRender() { set_redaction_render({}); }
};

// A clock that stands still unless a test moves it: the redaction's time bound without waiting.
class ScopedRedactionClock {
 public:
  using Clock = std::chrono::steady_clock;
  // The callback captures this, so the object must outlive every redaction run while it is
  // installed.
  ScopedRedactionClock() {
    set_redaction_clock([this] { return now_; });
  }
  ~ScopedRedactionClock() { set_redaction_clock({}); }
  void advance(Clock::duration by) { now_ += by; }
  void set(Clock::time_point to) { now_ = to; }
  Clock::time_point now() const { return now_; }

 private:
  // Starts at the real time of construction and then moves only through advance or set.
  Clock::time_point now_ = Clock::now();
};

// Pixel count of a page of width by height points at dpi, using rendered_extent for each side at
// scale dpi / 72.
double raster_pixels(double width, double height, int dpi) {
  return rendered_extent(width, dpi / 72.0) * rendered_extent(height, dpi / 72.0);
}

// What the stages after the render are planned to take for a Letter page at `dpi`.
std::chrono::nanoseconds letter_work(int dpi) {
  // REDACTION_WORK_PER_PIXEL times the pixel count of a 612 by 792 page, truncated to whole
  // nanoseconds.
  return std::chrono::nanoseconds(
      static_cast<long long>(REDACTION_WORK_PER_PIXEL.count() * raster_pixels(612, 792, dpi)));
}

struct BudgetCase {
  const char* name;
  double width, height;
  int dpi;  // the highest resolution up to 300 within the budgets
};

class RedactionBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

// Every stage's memory grows with the raster, so the resolution is chosen for the command's whole
// memory budget, not only for the raster.
TEST_P(RedactionBudgetTest, ResolutionIsTheHighestWithinTheMemoryBudget) {
  // The chosen dpi must keep pixels * REDACTION_BYTES_PER_PIXEL + REDACTION_MEMORY_SET_APART
  // within MAX_REDACTION_MEMORY. Below the cap of 300, one dpi more must exceed it.
  const BudgetCase& c = GetParam();
  EXPECT_EQ(redaction_dpi_within_budget({c.width, c.height}, 300), c.dpi);
  const auto memory = [&](int dpi) {
    return raster_pixels(c.width, c.height, dpi) * REDACTION_BYTES_PER_PIXEL +
           REDACTION_MEMORY_SET_APART;
  };
  EXPECT_LE(memory(c.dpi), MAX_REDACTION_MEMORY);
  EXPECT_LE(MAX_REDACTION_MEMORY, 1024.0 * 1024 * 1024) << "at most 1 GB for the whole command";
  if (c.dpi < 300) {
    EXPECT_GT(memory(c.dpi + 1), MAX_REDACTION_MEMORY);
  }
}

// A0 and A0Landscape give the same dpi because only the pixel area counts. The 200-inch square's
// 50 dpi is below 72.
INSTANTIATE_TEST_SUITE_P(Pages, RedactionBudgetTest,
                         ::testing::Values(BudgetCase{"Letter", 612, 792, 300},
                                           BudgetCase{"A1", 1684, 2384, 300},
                                           BudgetCase{"A0", 2384, 3370, 254},
                                           BudgetCase{"A0Landscape", 3370, 2384, 254},
                                           BudgetCase{"Poster", 2000, 3000, 294},
                                           BudgetCase{"LongStrip", 200, 14400, 300},
                                           // Below 72 dpi: refused, as the next test shows.
                                           BudgetCase{"TwoHundredInchesSquare", 14400, 14400, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecureRedactionTest, PageBeyondTheMemoryBudgetIsRedactedAtTheHighestResolutionThatFits) {
  // A0 at 300 dpi would be 9934 x 14042 pixels, about 139 million; 254 dpi is the most whose
  // redaction stays within the memory budget.
  const testing::Box a0{0, 0, 2384, 3370};
  auto path = make({busy_page("Drawing", a0)});
  // What is tested is the memory budget, not the time: a loaded machine may take long.
  ScopedRenderTimeLimit unhurried(std::chrono::minutes(5));
  // No dpi is given, so the default of 300 is asked for, and the report gives the dpi actually
  // used.
  const RedactionReport report = secure_redact_raster(path, 0, {{1000, 1000, 1400, 1400}});
  EXPECT_EQ(report.dpi, 254);

  auto pdf = load_pdf(path);
  auto page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0).getObjectHandle();
  EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 2384 3370 ]");
  auto image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0").getDict();
  EXPECT_EQ(image.getKey("/Width").getIntValue(), 8411);    // ceil(2384 x 254 / 72)
  EXPECT_EQ(image.getKey("/Height").getIntValue(), 11889);  // ceil(3370 x 254 / 72)

  const RasterImage shown = RenderDocument(path).render(0, 0.05);
  // dark samples the 0.05-scale render at a point given in page points. (1200, 1200) lies inside
  // the mark and (1200, 1600) outside it.
  auto dark = [&](double x, double y) { return shown.pixel(int(x * 0.05), int(y * 0.05))[0] < 60; };
  EXPECT_TRUE(dark(1200, 1200));
  EXPECT_FALSE(dark(1200, 1600));
  EXPECT_TRUE(verify_no_text_in_redacted_regions(path, 0).ok);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SecureRedactionTest, PageTooLargeEvenAt72DpiIsRefused) {
  // 14400 points square is 207 million pixels at one pixel per point.
  auto path = make({busy_page("Huge", {0, 0, 14400, 14400})});
  const std::string original = testing::read_bytes(path);
  // The refusal's message is checked exactly, and the file and the temporary folders must be
  // unchanged.
  try {
    secure_redact_raster(path, 0, {{0, 0, 10, 10}});
    FAIL() << "an oversized raster was accepted";
  } catch (const SecurityError& e) {
    EXPECT_STREQ(e.what(), "The page is too large to redact at this resolution.");
  }
  EXPECT_EQ(testing::read_bytes(path), original);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SecureRedactionTest, PageTooSlowAtTheAskedResolutionIsRedactedLowerWithinOneLimit) {
  auto path = make({busy_page("Slow")});
  // Above 150 dpi the page stands for one that takes all the time it is given and more; at 150
  // dpi or less it draws. All attempts share the one limit with the stages after the render:
  // each attempt above the floor gets half of what is left once those are set apart, and the
  // next resolution is at most half the last.
  using std::chrono::milliseconds;
  const milliseconds total(20000);
  ScopedRenderTimeLimit scoped(total);
  ScopedRedactionClock clock;
  const auto end = clock.now() + total;
  // Records each attempt's dpi, the limit its render is given, and the fake-clock time it starts,
  // so the split of the shared limit can be checked.
  struct Attempt {
    int dpi;
    milliseconds limit;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Attempt> attempts;
  ScopedRedactionRender slow(
      [&](const RenderDocument& doc, int page, double scale, milliseconds limit) {
        // Turns the scale back into dpi, rounded to the nearest whole number, so 600 / 72 gives
        // 600.
        const int dpi = static_cast<int>(std::lround(scale * 72));
        attempts.push_back({dpi, limit, clock.now()});
        if (dpi > 150) {
          // A slow render uses its whole limit on the fake clock before timing out, so the next
          // attempt sees less time left.
          clock.advance(limit);
          throw RenderTimeout("slow");
        }
        // At 150 dpi or less the real render runs with a one-minute limit, so the result does not
        // depend on the machine's speed.
        return doc.render(page, scale, std::chrono::minutes(1));
      });

  const RedactionReport report = secure_redact_raster(path, 0, {{0, 0, 100, 100}}, 600);

  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[0].dpi, 600);
  EXPECT_EQ(attempts[1].dpi, 300);
  EXPECT_EQ(attempts[2].dpi, 150);
  // The upper bound allows less than 2 ms of rounding to whole milliseconds, so each limit must be
  // half of what was left, not much less.
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.dpi);
    // The render and what follows it fit in the time left, with half of it to spare.
    EXPECT_LE(a.at + 2 * a.limit + letter_work(a.dpi), end);
    EXPECT_GT(a.at + 2 * a.limit + letter_work(a.dpi) + milliseconds(2), end);
  }
  EXPECT_EQ(report.dpi, 150);

  auto pdf = load_pdf(path);
  auto page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0).getObjectHandle();
  const auto width = page.getKey("/Resources")
                         .getKey("/XObject")
                         .getKey("/Im0")
                         .getDict()
                         .getKey("/Width")
                         .getIntValue();
  EXPECT_EQ(width, 1275);  // ceil(612 x 150 / 72)
  EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 612 792 ]");
  EXPECT_TRUE(verify_no_text_in_redacted_regions(path, 0).ok);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SecureRedactionTest, ResolutionComesDownBeforeTheRenderWhenTheLaterStagesWouldNotFit) {
  auto path = make({busy_page("Short of time")});
  ScopedRedactionClock clock;
  std::vector<int> asked;
  // Only the clock is faked. The recorded render calls the real one with the limit it receives.
  ScopedRedactionRender recording(
      [&](const RenderDocument& doc, int page, double scale, std::chrono::milliseconds limit) {
        asked.push_back(static_cast<int>(std::lround(scale * 72)));
        return doc.render(page, scale, limit);
      });

  // 400 ms in all: the stages after the render may take half of it, which 300 dpi would not fit.
  const auto deadline = clock.now() + std::chrono::milliseconds(400);
  const RedactionReport report = secure_redact_raster(path, 0, {{0, 0, 100, 100}}, 300, deadline);

  // 188 is the highest dpi whose letter_work fits in 200 ms, as the 189 check shows. The
  // resolution drops before rendering, so there is only one render.
  EXPECT_EQ(asked, std::vector<int>{188}) << "one render, at the resolution that fits";
  EXPECT_EQ(report.dpi, 188);
  EXPECT_LE(letter_work(188), std::chrono::milliseconds(200));
  EXPECT_GT(letter_work(189), std::chrono::milliseconds(200));
  auto pdf = load_pdf(path);
  auto page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0).getObjectHandle();
  EXPECT_EQ(page.getKey("/Resources")
                .getKey("/XObject")
                .getKey("/Im0")
                .getDict()
                .getKey("/Width")
                .getIntValue(),
            1598);  // ceil(612 x 188 / 72)
  EXPECT_TRUE(verify_no_text_in_redacted_regions(path, 0).ok);
}

TEST_F(SecureRedactionTest, TimeGoneAfterTheRenderLeavesTheFileAsItWas) {
  auto path = make({busy_page("Late")});
  const std::string original = testing::read_bytes(path);
  ScopedRedactionClock clock;
  const auto deadline = clock.now() + std::chrono::seconds(20);
  // The render finishes just as the time runs out: compressing and writing the page would
  // make the user wait past the bound, so they never start.
  ScopedRedactionRender late(
      [&](const RenderDocument& doc, int page, double scale, std::chrono::milliseconds) {
        RasterImage image = doc.render(page, scale, std::chrono::minutes(1));
        clock.set(deadline);
        return image;
      });
  try {
    // The deadline is reached once the render returns, so the redaction throws RenderTimeout with
    // REDACTION_TOO_SLOW and writes nothing.
    secure_redact_raster(path, 0, {{0, 0, 100, 100}}, 300, deadline);
    FAIL() << "a redaction ran past its bound";
  } catch (const RenderTimeout& e) {
    EXPECT_STREQ(e.what(), REDACTION_TOO_SLOW);
  }
  EXPECT_EQ(testing::read_bytes(path), original);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SecureRedactionTest, PageTooSlowAtEveryResolutionLeavesTheFileAsItWas) {
  auto path = make({busy_page("Slow")});
  const std::string original = testing::read_bytes(path);
  // A limit of zero makes every attempt fail, and a RenderError, or a type derived from it, is
  // thrown.
  ScopedRenderTimeLimit scoped(std::chrono::milliseconds(0));
  EXPECT_THROW(secure_redact_raster(path, 0, {{0, 0, 100, 100}}), RenderError);
  EXPECT_EQ(testing::read_bytes(path), original);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SecureRedactionTest, FormOfTheOtherPagesStaysAndStillFills) {
  auto path = (dir / "form.pdf").string();
  testing::FormSpec spec;
  // Top is on page 0, Middle on page 1 and Bottom on page 2. Both and group have widgets on pages
  // 1 and 2, and lost has its only kid on page 1. Redacting page 1 should drop Middle and lost and
  // trim Both and group to their page-2 widgets.
  spec.pages = {testing::text_page("Zero"), testing::text_page("One"), testing::text_page("Two")};
  testing::FieldSpec both = testing::text_field("Both", 1, {100, 100, 200, 120}, "(Shared)");
  // A second widget for Both, on page 2.
  both.widgets.push_back({2, testing::Box{100, 100, 200, 120}, {}, ""});
  testing::FieldSpec group;
  group.name = "group";
  group.type = "";
  group.kids = {testing::text_field("here", 1, {100, 200, 200, 220}, "(KidSecret)"),
                testing::text_field("there", 2, {100, 200, 200, 220})};
  testing::FieldSpec lost;
  lost.name = "lost";
  lost.type = "";
  lost.kids = {testing::text_field("only", 1, {100, 400, 200, 420})};
  spec.fields = {testing::text_field("Top", 0, {100, 300, 200, 320}, "(TopValue)"),
                 testing::text_field("Middle", 1, {100, 300, 200, 320}, "(MiddleSecret)"),
                 testing::text_field("Bottom", 2, {100, 300, 200, 320}),
                 both,
                 group,
                 lost};
  testing::write_form_pdf(path, spec);
  {
    // XFA data repeats the values of every field, those of the redacted page included.
    auto pdf = load_pdf(path);
    pdf->getRoot()
        .getKey("/AcroForm")
        .replaceKey("/XFA", QPDFObjectHandle::newStream(
                                pdf.get(), "<xfa><Middle>MiddleSecret</Middle></xfa>"));
    // The writer keeps the name it is given: the path must outlive it.
    const fs::path with_xfa = dir / "with_xfa.pdf";
    QPDFWriter writer(*pdf, with_xfa.c_str());
    writer.write();
  }
  // Replaces form.pdf with the version that holds the XFA stream.
  fs::rename(dir / "with_xfa.pdf", path);

  secure_redact_raster(path, 1, {}, 72);

  auto pdf = load_pdf(path);
  auto form = pdf->getRoot().getKey("/AcroForm");
  ASSERT_TRUE(form.isDictionary());
  EXPECT_FALSE(form.hasKey("/XFA"));
  std::vector<std::string> top;
  for (auto& field : form.getKey("/Fields").aitems())
    top.push_back(field.getKey("/T").getUTF8Value());
  // A field whose only widget was on the redacted page leaves; a field or a group with widgets
  // elsewhere keeps them, and a value that a kept widget shows.
  EXPECT_EQ(top, (std::vector<std::string>{"Top", "Bottom", "Both", "group"}));
  auto kept_both = form.getKey("/Fields").getArrayItem(2);
  // Both keeps only its page-2 widget, and keeps the value Shared that the widget shows.
  EXPECT_EQ(kept_both.getKey("/Kids").getArrayNItems(), 1);
  EXPECT_EQ(kept_both.getKey("/V").getUTF8Value(), "Shared");
  auto kids = form.getKey("/Fields").getArrayItem(3).getKey("/Kids");
  ASSERT_EQ(kids.getArrayNItems(), 1);
  EXPECT_EQ(kids.getArrayItem(0).getKey("/T").getUTF8Value(), "there");
  EXPECT_TRUE(testing::passes_qpdf_check(path));

  // No value of a field of the redacted page is left anywhere in the file.
  for (auto& object : pdf->getAllObjects()) {
    const std::string text = object.isStream() ? decoded(object) : object.unparse();
    EXPECT_EQ(text.find("MiddleSecret"), std::string::npos) << text;
    EXPECT_EQ(text.find("KidSecret"), std::string::npos) << text;
  }

  // The kept form still fills. update_fields is expected to return an empty result for Bottom, and
  // the saved file then holds the new value.
  PDFBackend backend;
  backend.open(path);
  EXPECT_TRUE(backend.update_fields({{"Bottom", "Filled"}}).empty());
  auto after = load_pdf(path);
  // With Middle gone, Bottom is the second top-level field.
  auto bottom = after->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(1);
  EXPECT_EQ(bottom.getKey("/V").getUTF8Value(), "Filled");
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(SecureRedactionTest, LayersHiddenOnOtherPagesStayHiddenAndPageLabelsStay) {
  // Page 1 has a square in a hidden optional-content layer. Redacting page 0 must keep
  // /OCProperties, so the square stays hidden, and must keep /PageLabels as they were.
  auto path = (dir / "layers.pdf").string();
  testing::write_layered_pdf(path);
  // The hidden square covers (100, 100)-(300, 300) of page 1.
  ASSERT_TRUE(testing::is_white(RenderDocument(path).render(1, 1.0), 200, 200));

  secure_redact_raster(path, 0, {{0, 0, 50, 50}}, 72);

  const RasterImage shown = RenderDocument(path).render(1, 1.0);
  EXPECT_TRUE(testing::is_white(shown, 200, 200));
  EXPECT_TRUE(testing::is_white(shown, 110, 110));
  EXPECT_EQ(testing::page_text(path, 1), "Layered");
  auto pdf = load_pdf(path);
  EXPECT_TRUE(pdf->getRoot().getKey("/OCProperties").isDictionary());
  EXPECT_EQ(pdf->getRoot().getKey("/PageLabels").getKey("/Nums").unparse(), "[ 0 << /S /r >> ]");
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(SecureRedactionTest, AtomicReplaceMovesTheFileOver) {
  auto tmp_file = dir / "new.pdf";
  auto target = dir / "old.pdf";
  testing::write_bytes(tmp_file, "new");
  testing::write_bytes(target, "old");
  // The temporary file is moved over the target. A missing source throws and leaves the target's
  // contents as they were.
  _atomic_replace(tmp_file.string(), target.string());
  EXPECT_EQ(testing::read_bytes(target), "new");
  EXPECT_FALSE(fs::exists(tmp_file));
  EXPECT_THROW(_atomic_replace((dir / "missing.pdf").string(), target.string()), std::exception);
  EXPECT_EQ(testing::read_bytes(target), "new");
}

struct VerifyCase {
  const char* name;
  std::string content;
  bool ok;
};

class VerifyTest : public SecureRedactionTest, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(VerifyTest, ReportsWhetherAnyTextRemains) {
  PageSpec page;
  // Page 1 is built from the raw content alone, while page 0 holds text.
  page.content = GetParam().content;
  auto path = make({testing::text_page("Other page"), page});
  // The marks are not consulted: text away from them still counts.
  const VerifyResult result = verify_no_text_in_redacted_regions(path, 1, {{0, 0, 1, 1}});
  EXPECT_EQ(result.ok, GetParam().ok);
  EXPECT_EQ(result.message,
            GetParam().ok ? "Verified: no extractable text objects remain on the redacted page."
                          : "Text objects remain on the securely redacted page.");
}

// Spaces alone count as no text. Text in render mode 3 (invisible) or drawn in white still counts,
// because its characters remain extractable.
INSTANTIATE_TEST_SUITE_P(
    Pages, VerifyTest,
    ::testing::Values(VerifyCase{"empty", "", true},
                      VerifyCase{"graphics_only", "0 0 1 rg 10 10 100 100 re f", true},
                      VerifyCase{"only_spaces", "BT /F1 12 Tf 72 700 Td (   ) Tj ET", true},
                      VerifyCase{"text", "BT /F1 12 Tf 72 700 Td (Account 1234) Tj ET", false},
                      VerifyCase{"invisible_text", "BT 3 Tr /F1 12 Tf 72 700 Td (hidden) Tj ET",
                                 false},
                      VerifyCase{"white_text", "BT 1 g /F1 12 Tf 72 700 Td (x) Tj ET", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecureRedactionTest, VerificationPassesAfterRedaction) {
  auto path = make({busy_page("Keep"), busy_page("Account 1234")});
  // Before redacting, page 1 holds text. Afterwards it holds none, page 0 still does, and asking
  // about page 2 of a two-page file throws.
  ASSERT_FALSE(verify_no_text_in_redacted_regions(path, 1).ok);
  secure_redact_raster(path, 1, {{0, 0, 200, 120}}, 72);
  EXPECT_TRUE(verify_no_text_in_redacted_regions(path, 1).ok);
  EXPECT_FALSE(verify_no_text_in_redacted_regions(path, 0).ok);
  EXPECT_THROW(verify_no_text_in_redacted_regions(path, 2), std::exception);
}

}  // namespace
}  // namespace paperwren
