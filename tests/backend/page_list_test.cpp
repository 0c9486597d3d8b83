// Opening makes both libraries agree on which page object is page i, repairing what other readers
// survive, so that every edit lands on the page the window shows.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/app_security.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {

void PrintTo(const MediaBoxSize& size, std::ostream* os) {
  *os << size.width << " x " << size.height;
}

namespace {

using namespace paperwren::testing;

// The object library's page list of the file, as object ids.
std::vector<PageObjectId> object_library_pages(const std::string& path) {
  auto pdf = load_pdf(path);
  std::vector<PageObjectId> ids;
  for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    ids.push_back({page.getObjectHandle().getObjectID(), page.getObjectHandle().getGeneration()});
  }
  return ids;
}

class PageListTest : public ::testing::Test {
 protected:
  std::string opened(const std::string& bytes) {
    const fs::path file = dir_ / "doc.pdf";
    write_bytes(file, bytes);
    backend_.open(file.string());
    EXPECT_TRUE(validate_document_limits(backend_));
    return file.string();
  }
  std::vector<std::string> texts(const std::string& path) {
    std::vector<std::string> out;
    for (int i = 0, n = RenderDocument(path).page_count(); i < n; ++i) {
      out.push_back(page_text(path, i));
    }
    return out;
  }

  ScopedTmpdir tmp_;
  TempDir dir_;
  PDFBackend backend_;
};

struct RepairCase {
  const char* name;
  std::string (*bytes)();
  std::vector<std::string> pages;
};

void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.name; }

class PageListRepairTest : public PageListTest, public ::testing::WithParamInterface<RepairCase> {};

// The file is rewritten once with a sound page tree; afterwards both libraries list the same
// page objects, the pages show in the object library's order, and the file passes qpdf's check.
TEST_P(PageListRepairTest, OpenRewritesTheFileSoBothLibrariesAgree) {
  const std::string path = opened(GetParam().bytes());
  EXPECT_EQ(RenderDocument(path).page_objects(), object_library_pages(path));
  EXPECT_EQ(backend_.page_count(), static_cast<int>(GetParam().pages.size()));
  EXPECT_EQ(texts(path), GetParam().pages);
  EXPECT_TRUE(passes_qpdf_check(path));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageListRepairTest,
    ::testing::Values(
        RepairCase{"inner_count_understated", wrong_inner_count_pdf, {"Alpha", "Bravo", "Charlie"}},
        RepairCase{"page_named_twice", page_named_twice_pdf, {"Alpha", "Alpha", "Bravo"}},
        RepairCase{"renderer_sees_no_pages", zero_count_pdf, {"Alpha"}},
        // Where the tree gives no pages or cannot be walked, the pages are those of /Type /Page,
        // each once: in the order the tree reaches them, else in the order of the file.
        RepairCase{"page_tree_cycle", page_tree_cycle_pdf, {"Alpha", "Bravo"}},
        RepairCase{"page_tree_lists_itself", self_kid_page_tree_pdf, {""}},
        RepairCase{"page_tree_nodes_list_each_other", two_node_page_tree_cycle_pdf, {""}},
        RepairCase{
            "root_kids_empty", [] { return pages_outside_page_tree_pdf(""); }, {"Alpha", "Bravo"}},
        RepairCase{"root_kid_missing",
                   [] { return pages_outside_page_tree_pdf("9 0 R"); },
                   {"Alpha", "Bravo"}},
        RepairCase{"root_kid_a_font",
                   [] { return pages_outside_page_tree_pdf("3 0 R"); },
                   {"Alpha", "Bravo"}},
        RepairCase{"a_font_among_the_pages",
                   [] { return pages_outside_page_tree_pdf("4 0 R 3 0 R 5 0 R"); },
                   {"Bravo", "Alpha"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages taken out of a damaged tree keep what they inherited from it.
TEST_F(PageListTest, PagesOfALoopingTreeKeepTheirInheritedMediaBox) {
  const std::string path = opened(page_tree_cycle_pdf());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(backend_.page_size(i), (MediaBoxSize{300, 400}));
    const RasterImage image = backend_.render(i, 1.0);
    EXPECT_EQ(image.width(), 300);
    EXPECT_EQ(image.height(), 400);
  }
}

TEST_F(PageListTest, SoundFileIsNotRewritten) {
  const fs::path file = dir_ / "sound.pdf";
  write_pdf(file, {text_page("One"), text_page("Two")});
  const std::string before = read_bytes(file);
  EXPECT_EQ(backend_.open(file.string()), 2);
  EXPECT_TRUE(validate_document_limits(backend_));
  EXPECT_EQ(read_bytes(file), before);
}

// Before the page lists agreed, the window showed Charlie as page 2 while edits changed Bravo.
TEST_F(PageListTest, EditsLandOnThePageTheRendererShows) {
  const std::string path = opened(wrong_inner_count_pdf());
  ASSERT_EQ(page_text(path, 1), "Bravo");

  backend_.add_text(1, 72, 200, "Marked");
  EXPECT_EQ(page_text(path, 1), "BravoMarked");
  EXPECT_EQ(page_text(path, 2), "Charlie");

  secure_redact_raster(path, 1, {PageRect{0, 0, 612, 792}});
  backend_.open(path);
  EXPECT_EQ(page_text(path, 1), "");
  EXPECT_EQ(texts(path), (std::vector<std::string>{"Alpha", "", "Charlie"}));
  EXPECT_TRUE(passes_qpdf_check(path));

  backend_.delete_page(1);
  backend_.open(path);
  EXPECT_EQ(texts(path), (std::vector<std::string>{"Alpha", "Charlie"}));
  EXPECT_TRUE(passes_qpdf_check(path));
}

TEST_F(PageListTest, DeleteLandsOnThePageTheRendererShows) {
  const std::string path = opened(wrong_inner_count_pdf());
  backend_.delete_page(1);
  backend_.open(path);
  EXPECT_EQ(texts(path), (std::vector<std::string>{"Alpha", "Charlie"}));
  EXPECT_TRUE(passes_qpdf_check(path));
}

class EmptyUserPasswordTest : public PageListTest, public ::testing::WithParamInterface<int> {};

// Encryption that every reader opens without asking is not a password: the file opens, and the
// work copy and every edit of it are written without encryption.
TEST_P(EmptyUserPasswordTest, OpensAndIsWrittenPlain) {
  const fs::path file = dir_ / "owner_only.pdf";
  write_encrypted_pdf(file, "", GetParam());
  ASSERT_TRUE(load_pdf(file.string())->isEncrypted());
  EXPECT_EQ(backend_.open(file.string()), 1);
  EXPECT_TRUE(validate_document_limits(backend_));
  EXPECT_EQ(page_text(file, 0), "Secret");
  EXPECT_FALSE(load_pdf(file.string())->isEncrypted());

  backend_.rotate(0);
  EXPECT_FALSE(load_pdf(file.string())->isEncrypted());
  EXPECT_TRUE(passes_qpdf_check(file));
}

INSTANTIATE_TEST_SUITE_P(Revisions, EmptyUserPasswordTest, ::testing::Values(2, 3, 4, 6),
                         [](const auto& info) { return "R" + std::to_string(info.param); });

TEST_F(PageListTest, UserPasswordIsRefusedInOneSentence) {
  const fs::path file = dir_ / "locked.pdf";
  write_encrypted_pdf(file, "secret", 4);
  try {
    backend_.open(file.string());
    ADD_FAILURE() << "a locked file opened";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The PDF is protected by a password and cannot be opened.");
  }
}

// A box stored as [612 792 0 0] is the rectangle [0 0 612 792]: it passes the limits and renders
// at its size, while page_size reports the box as stored.
TEST_F(PageListTest, SwappedMediaBoxCornersAreAValidRectangle) {
  for (const char* box : {"612 792 0 0", "0 792 612 0", "612 0 0 792"}) {
    SCOPED_TRACE(box);
    opened(media_box_pdf(box));
    const MediaBoxSize stored = backend_.page_size(0);
    EXPECT_EQ(std::abs(stored.width), 612);
    EXPECT_EQ(std::abs(stored.height), 792);
    const RasterImage image = backend_.render(0, 1.0);
    EXPECT_EQ(image.width(), 612);
    EXPECT_EQ(image.height(), 792);
  }
}

// The limits check reads each page's media box as the object library's page list gives the
// pages, in its order: flat and nested trees, boxes inherited or not, and trees the check
// rewrites (a page with kids, a page given directly, a page named twice, a font among the pages).
TEST_F(PageListTest, MediaBoxesAreThoseOfTheObjectLibrarysPagesInOrder) {
  const auto page = [](const std::string& parent, const std::string& box) {
    return "<< /Type /Page /Parent " + parent + (box.empty() ? "" : " /MediaBox " + box) + " >>";
  };
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const struct {
    const char* name;
    std::string bytes;
    std::vector<MediaBoxSize> sizes;  // none: as the object library reads the file
  } cases[] = {
      {"flat",
       raw_pdf({catalog,
                "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 500 600] >>",
                page("2 0 R", "[0 0 100 200]"), page("2 0 R", ""),
                page("2 0 R", "[10 10 310 110]")}),
       {{100, 200}, {500, 600}, {300, 100}}},
      {"nested",
       raw_pdf({catalog, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
                "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 "
                "/MediaBox [0 0 111 222] >>",
                page("3 0 R", ""), page("3 0 R", "[0 0 333 444]"), page("2 0 R", "[0 0 555 666]")}),
       {{111, 222}, {333, 444}, {555, 666}}},
      {"a page with kids",
       raw_pdf({catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /Kids [4 0 R] /Count 1 /MediaBox [0 0 111 222] >>",
                page("3 0 R", ""), page("2 0 R", "[0 0 333 444]")}),
       {{111, 222}, {333, 444}}},
      {"a page with a font for kids",
       raw_pdf({catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                "<< /Type /Page /Parent 2 0 R /Kids [4 0 R] /Count 1 /MediaBox [0 0 111 222] >>",
                "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                page("2 0 R", "[0 0 333 444]")}),
       {}},
      {"a page given directly",
       raw_pdf({catalog,
                "<< /Type /Pages /Kids [<< /Type /Page /Parent 2 0 R /MediaBox [0 0 123 45] >> "
                "3 0 R] /Count 2 >>",
                page("2 0 R", "[0 0 333 444]")}),
       {{123, 45}, {333, 444}}},
      {"a page named twice", page_named_twice_pdf(), {}},
      {"a font among the pages", pages_outside_page_tree_pdf("4 0 R 3 0 R 5 0 R"), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / "boxes.pdf";
    write_bytes(file, c.bytes);
    backend_.open(file.string());
    const auto read = backend_.page_media_boxes(MAX_PAGES);

    std::vector<std::optional<MediaBoxSize>> library;
    auto pdf = load_pdf(file.string());
    for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
      const auto box = page.getMediaBox().getArrayAsRectangle();
      library.push_back(MediaBoxSize{box.urx - box.llx, box.ury - box.lly});
    }
    ASSERT_FALSE(library.empty());
    EXPECT_EQ(read.page_count, library.size());
    EXPECT_EQ(read.boxes, library);
    if (!c.sizes.empty()) {
      EXPECT_EQ(read.boxes,
                std::vector<std::optional<MediaBoxSize>>(c.sizes.begin(), c.sizes.end()));
    }
  }
}

class FailingData : public QPDFObjectHandle::StreamDataProvider {
 public:
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    pipeline->writeCStr("partial");
    throw std::runtime_error("write error on /tmp/paperwren_0123.pdf");
  }
};

struct MessageCase {
  const char* name;
  std::function<void(PDFBackend&, const fs::path&)> act;
  const char* message;
};

void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class EngineMessageTest : public PageListTest, public ::testing::WithParamInterface<MessageCase> {};

// The libraries' own texts name the private work copy and their internals; the user reads one
// sentence.
TEST_P(EngineMessageTest, FailureIsOneSentenceWithoutAPath) {
  const fs::path file = dir_ / "document_0123456789abcdef.pdf";
  write_pdf(file, {text_page("One")});
  try {
    GetParam().act(backend_, file);
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineMessageTest,
    ::testing::Values(MessageCase{"trailer_and_objects_lost",
                                  [](PDFBackend& b, const fs::path& f) {
                                    write_bytes(f, "%PDF-1.7\n1 0 obj\n<< /Type /Fo");
                                    b.open(f.string());
                                  },
                                  "The PDF is damaged and cannot be repaired."},
                      MessageCase{"page_index_beyond_the_document",
                                  [](PDFBackend& b, const fs::path& f) {
                                    b.open(f.string());
                                    b.render(3);
                                  },
                                  "The page cannot be displayed."},
                      MessageCase{"user_password",
                                  [](PDFBackend& b, const fs::path& f) {
                                    write_encrypted_pdf(f, "secret", 3);
                                    b.open(f.string());
                                  },
                                  "The PDF is protected by a password and cannot be opened."},
                      MessageCase{"rewrite_failing_part_way",
                                  [](PDFBackend& b, const fs::path& f) {
                                    b.open(f.string());
                                    auto pdf = b.load();
                                    auto stream = QPDFObjectHandle::newStream(pdf.get());
                                    stream.replaceStreamData(std::make_shared<FailingData>(),
                                                             QPDFObjectHandle::newNull(),
                                                             QPDFObjectHandle::newNull());
                                    pdf->getRoot().replaceKey("/Broken", stream);
                                    b._atomic_writer(*pdf);
                                  },
                                  "The document could not be written."},
                      MessageCase{"content_nested_a_million_deep",
                                  [](PDFBackend& b, const fs::path& f) {
                                    write_bytes(f, deeply_nested_content_pdf(1000000));
                                    b.open(f.string());
                                    b.render(0);
                                  },
                                  "The page cannot be displayed."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paperwren
