// What Delete Page and Apply Redactions take out of resources the removed page shared: only what
// no remaining page draws. The remaining page must draw pixel for pixel as before, even where its
// content borrows resources it never names, and the written file, read as an attacker reads it,
// must hold nothing that only the removed page drew.
#include <gtest/gtest.h>

#include <filesystem>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/trimming_fixtures.hpp"

namespace paperwren {
namespace {

using testing::BorrowingContent;
using testing::REMOVED_PAGE_WORD;

enum class Removal { redact, delete_page };

std::string name_of(Removal how) { return how == Removal::redact ? "Redact" : "Delete"; }

// Removes page 0; says whether the operation reported that objects may remain.
bool remove_first_page(Removal how, const std::string& path) {
  if (how == Removal::redact) {
    return secure_redact_raster(path, 0, {{0, 0, 50, 50}}, 72).objects_may_remain;
  }
  PDFBackend backend;
  backend.open(path);
  return backend.delete_page(0).objects_may_remain;
}

QPDFObjectHandle page_at(QPDF& pdf, int index) { return pdf.getAllPages().at(index); }

// The index page 1 has after the removal.
int kept_index(Removal how) { return how == Removal::redact ? 1 : 0; }

// Every object of the file, streams decoded, images too: what an attacker can read.
bool file_mentions(const std::string& path, const std::string& word) {
  auto pdf = load_pdf(path);
  for (auto& object : pdf->getAllObjects()) {
    std::string text;
    if (object.isStream()) {
      // What no filter decodes is read as it is stored.
      std::shared_ptr<Buffer> data;
      try {
        data = object.getStreamData(qpdf_dl_all);
      } catch (const std::exception&) {
        data = object.getRawStreamData();
      }
      text = object.getDict().unparse() +
             std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } else {
      text = object.unparse();
    }
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

bool is_blank(const RasterImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const unsigned char* p = image.pixel(x, y);
      for (int c = 0; c < image.channels(); ++c) {
        if (p[c] != 255) return false;
      }
    }
  }
  return true;
}

// The region [100 400 300 600] of a page rendered at scale 1, where the borrowed drawing lands.
RasterImage borrowed_region(const RenderDocument& doc, int page) {
  RasterImage full = doc.render(page, 1.0);
  RasterImage region(200, 200, full.format());
  for (int y = 0; y < 200; ++y) {
    std::copy_n(full.pixel(100, 192 + y), 200 * full.channels(), region.pixel(0, y));
  }
  return region;
}

class ResourceTrimmingTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  std::string path = (dir / "doc.pdf").string();

  // Removes page 0 and checks what every removal must give: a file that passes the check, the
  // removed page's word gone, and page 1 drawn as before.
  void expect_exact_removal(Removal how, bool objects_may_remain = false) {
    RasterImage before;
    {
      RenderDocument doc(path);
      before = doc.render(1, 1.0);
      // The fixture draws its borrowed content: an empty region would prove nothing.
      ASSERT_FALSE(is_blank(borrowed_region(doc, 1)));
    }
    ASSERT_TRUE(file_mentions(path, REMOVED_PAGE_WORD));

    EXPECT_EQ(remove_first_page(how, path), objects_may_remain);

    EXPECT_TRUE(testing::passes_qpdf_check(path));
    EXPECT_EQ(file_mentions(path, REMOVED_PAGE_WORD), objects_may_remain);
    RenderDocument doc(path);
    EXPECT_TRUE(doc.render(kept_index(how), 1.0) == before)
        << "the page that stayed draws differently";
  }
};

struct BorrowingCase {
  BorrowingContent shape;
  Removal how;
  const char* name;
};

void PrintTo(const BorrowingCase& c, std::ostream* os) { *os << c.name; }

class BorrowingContentTest : public ResourceTrimmingTest,
                             public ::testing::WithParamInterface<BorrowingCase> {};

TEST_P(BorrowingContentTest, RemainingPageDrawsAsBefore) {
  testing::write_borrowing_pdf(path, GetParam().shape);
  expect_exact_removal(GetParam().how);
}

std::vector<BorrowingCase> borrowing_cases() {
  const std::pair<BorrowingContent, const char*> shapes[] = {
      {BorrowingContent::type3_font, "Type3FontWithoutResources"},
      {BorrowingContent::type3_font_in_form, "Type3FontInAForm"},
      {BorrowingContent::soft_mask_group, "SoftMaskGroup"},
      {BorrowingContent::appearance_stream, "AppearanceStream"},
      {BorrowingContent::appearance_states, "AppearanceStates"},
  };
  static std::vector<std::string> names;
  std::vector<BorrowingCase> cases;
  for (const auto& [shape, shape_name] : shapes) {
    for (Removal how : {Removal::delete_page, Removal::redact}) {
      names.push_back(name_of(how) + shape_name);
    }
  }
  size_t i = 0;
  for (const auto& [shape, shape_name] : shapes) {
    for (Removal how : {Removal::delete_page, Removal::redact}) {
      cases.push_back({shape, how, names[i++].c_str()});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Shapes, BorrowingContentTest, ::testing::ValuesIn(borrowing_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

void PrintTo(Removal how, std::ostream* os) { *os << name_of(how); }

class RemovalTest : public ResourceTrimmingTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(RemovalTest, ButtonIconKeepsOnlyWhatItDraws) {
  testing::write_button_icon_pdf(path);
  RasterImage before = RenderDocument(path).render(1, 1.0);

  EXPECT_FALSE(remove_first_page(GetParam(), path));

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_FALSE(file_mentions(path, REMOVED_PAGE_WORD));
  EXPECT_TRUE(RenderDocument(path).render(kept_index(GetParam()), 1.0) == before);
  auto pdf = load_pdf(path);
  auto page = page_at(*pdf, kept_index(GetParam()));
  auto icon =
      QPDFPageObjectHelper(page).getAnnotations()[0].getObjectHandle().getKey("/MK").getKey("/I");
  EXPECT_EQ(icon.getDict().getKey("/Resources").getKey("/XObject").getKeys(),
            std::set<std::string>{"/ImKeep"});
}

TEST_P(RemovalTest, SharedType3FontKeepsOnlyTheGlyphsLeftToShow) {
  testing::write_shared_type3_pdf(path);
  expect_exact_removal(GetParam());
  auto pdf = load_pdf(path);
  auto font =
      page_at(*pdf, kept_index(GetParam())).getKey("/Resources").getKey("/Font").getKey("/T3");
  EXPECT_EQ(font.getKey("/CharProcs").getKeys(), std::set<std::string>{"/b"});
  EXPECT_EQ(font.getKey("/Resources").getKey("/XObject").getKeys(), std::set<std::string>{"/ImB"});
}

TEST_P(RemovalTest, Type3FontWithABaseEncodingKeepsEveryGlyphAndTheReportSaysSo) {
  // With a base encoding, codes the differences leave out still draw glyphs: which glyphs the
  // remaining page shows cannot be told from the differences, so none leaves.
  testing::write_shared_type3_pdf(path);
  {
    auto pdf = load_pdf(path);
    auto font = page_at(*pdf, 0).getKey("/Resources").getKey("/Font").getKey("/T3");
    font.getKey("/Encoding")
        .replaceKey("/BaseEncoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    QPDFWriter writer(*pdf, (dir / "based.pdf").c_str());
    writer.write();
  }
  std::filesystem::rename(dir / "based.pdf", path);
  expect_exact_removal(GetParam(), true);
  auto pdf = load_pdf(path);
  auto font =
      page_at(*pdf, kept_index(GetParam())).getKey("/Resources").getKey("/Font").getKey("/T3");
  EXPECT_EQ(font.getKey("/CharProcs").getKeys(), (std::set<std::string>{"/a", "/b"}));
}

TEST_P(RemovalTest, ImagesAreNotReadAsContentAndPagesSharingNothingAreNotTouched) {
  testing::write_image_named_like_content_pdf(path);
  const RasterImage third = RenderDocument(path).render(2, 1.0);
  expect_exact_removal(GetParam());
  auto pdf = load_pdf(path);
  auto pages = pdf->getAllPages();
  const int last = kept_index(GetParam()) + 1;
  EXPECT_EQ(pages[kept_index(GetParam())].getKey("/Resources").getKey("/XObject").getKeys(),
            std::set<std::string>{"/Im1"});
  // The third page shared nothing with the removed one: its resources were left as they were,
  // an entry its content never names included.
  EXPECT_EQ(pages[last].getKey("/Resources").getKey("/Font").getKeys(),
            (std::set<std::string>{"/F9", "/Unused"}));
  EXPECT_TRUE(RenderDocument(path).render(last, 1.0) == third);
}

TEST_P(RemovalTest, UnreadableContentKeepsItsNamesAndTheReportSaysSo) {
  // The neighbour whose content cannot be read keeps the shared dictionary whole, page 0's
  // image with it, and the operation says that objects of the removed page may remain.
  testing::write_unreadable_neighbour_pdf(path, true);
  EXPECT_TRUE(remove_first_page(GetParam(), path));
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_TRUE(file_mentions(path, REMOVED_PAGE_WORD));
  auto pdf = load_pdf(path);
  EXPECT_EQ(page_at(*pdf, kept_index(GetParam())).getKey("/Resources").getKey("/XObject").getKeys(),
            (std::set<std::string>{"/FmBad", "/Im0", "/ImKeep"}));
}

TEST_P(RemovalTest, UnreadableContentThatSharesNothingLeavesNoDoubt) {
  testing::write_unreadable_neighbour_pdf(path, false);
  EXPECT_FALSE(remove_first_page(GetParam(), path));
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_FALSE(file_mentions(path, REMOVED_PAGE_WORD));
}

INSTANTIATE_TEST_SUITE_P(Removals, RemovalTest,
                         ::testing::Values(Removal::delete_page, Removal::redact),
                         [](const auto& info) { return name_of(info.param); });

}  // namespace
}  // namespace paperwren
