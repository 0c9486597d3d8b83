/*
 * Checks the benchmark corpus that make_corpus writes. Each document must open with its expected
 * page count, pass the document limits, and give every page content of its own. Text pages must
 * carry long, distinct text in several fonts. Image pages must hold one Flate image of 600 by 400,
 * and the form must have 8 text fields and 4 check boxes with appearances. Writing is checked to
 * give the same bytes for the same size and to reuse or rewrite an existing corpus. The suite
 * writes one corpus in SetUpTestSuite and every TEST_F reads it.
 */
#include "bench/corpus/corpus.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>

#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/app_security.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren::bench {
namespace {

using paperwren::testing::read_bytes;
using paperwren::testing::TempDir;
using paperwren::testing::write_bytes;

class CorpusTest : public ::testing::Test {
 protected:
  // The corpus is written once and shared by every test of the suite. TearDownTestSuite deletes
  // the corpus before its directory, the reverse of the order of creation.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    corpus_ = new Corpus(make_corpus(dir_->path() / "corpus", SMALL_CORPUS));
  }
  static void TearDownTestSuite() {
    delete corpus_;
    delete dir_;
  }
  static const Corpus& corpus() { return *corpus_; }

 private:
  static inline TempDir* dir_ = nullptr;
  static inline Corpus* corpus_ = nullptr;
};

// Pipes the page's content streams through qpdf into a buffer and copies the bytes into a string,
// so that pages can be compared by their drawing operators.
std::string page_content(QPDFPageObjectHelper& page) {
  Pl_Buffer buffer("content");
  page.pipeContents(&buffer);
  auto data = buffer.getBufferSharedPointer();
  return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

TEST_F(CorpusTest, EveryDocumentOpensPassesTheLimitsAndDrawsEachPageOfItsOwn) {
  // The tenth-size document has many_pages / 10 pages by integer division, and the forms and stamp
  // documents have one page each.
  const struct {
    fs::path path;
    int pages;
  } cases[] = {
      {corpus().text(), SMALL_CORPUS.text_pages},
      {corpus().images(), SMALL_CORPUS.image_pages},
      {corpus().many_pages(), SMALL_CORPUS.many_pages},
      {corpus().many_pages_tenth(), SMALL_CORPUS.many_pages / 10},
      {corpus().forms(), 1},
      {corpus().stamp(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    PDFBackend backend;
    EXPECT_EQ(backend.open(c.path), c.pages);
    EXPECT_TRUE(validate_document_limits(backend));
    auto pdf = load_pdf(c.path);
    // Identical content streams collapse into one entry of the set, so a size equal to the page
    // count means that no two pages draw the same thing.
    std::set<std::string> contents;
    for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
      contents.insert(page_content(page));
    }
    EXPECT_EQ(contents.size(), static_cast<size_t>(c.pages));
  }
}

TEST_F(CorpusTest, TextPagesCarryTheirOwnTextInSeveralFonts) {
  RenderDocument doc(corpus().text());
  std::set<std::u32string> texts;
  for (int i = 0; i < doc.page_count(); ++i) {
    std::u32string text;
    // Collects the code points of the characters the renderer finds on the page; more than 1000
    // per page means each page is full of text, not just a heading.
    for (const auto& ch : doc.page_text(i)) text += ch.code;
    EXPECT_GT(text.size(), 1000u) << "page " << i;
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), static_cast<size_t>(doc.page_count()));

  auto pdf = load_pdf(corpus().text());
  std::set<std::string> base_fonts;
  for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    // Gathers the /BaseFont names of every font in each page's resources across the whole
    // document; duplicates collapse, and at least four distinct names must remain.
    for (auto [key, font] : page.getAttribute("/Resources", false).getKey("/Font").ditems()) {
      base_fonts.insert(font.getKey("/BaseFont").getName());
    }
  }
  EXPECT_GE(base_fonts.size(), 4u);
}

TEST_F(CorpusTest, EveryImagePageShowsAFlateCompressedImage) {
  auto pdf = load_pdf(corpus().images());
  for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    auto images = page.getImages();
    // Exactly one image per page; ASSERT ends the test at the first page that breaks this, before
    // the dictionary is read.
    ASSERT_EQ(images.size(), 1u);
    auto dict = images.begin()->second.getDict();
    EXPECT_EQ(dict.getKey("/Filter").unparse(), "/FlateDecode");
    EXPECT_EQ(dict.getKey("/Width").getIntValue(), 600);
    EXPECT_EQ(dict.getKey("/Height").getIntValue(), 400);
  }
}

TEST_F(CorpusTest, FormFieldsAreTextFieldsAndCheckBoxesWithAppearances) {
  auto pdf = load_pdf(corpus().forms());
  QPDFAcroFormDocumentHelper form(*pdf);
  const auto fields = form.getFormFields();
  // The total must equal SMALL_CORPUS.form_fields, and the later counts demand 8 text fields and 4
  // check boxes, so both hold only when form_fields is 12.
  ASSERT_EQ(fields.size(), static_cast<size_t>(SMALL_CORPUS.form_fields));
  int text = 0, check = 0;
  for (auto field : fields) {
    auto widgets = form.getAnnotationsForField(field);
    ASSERT_EQ(widgets.size(), 1u);
    auto ap = widgets[0].getAppearanceDictionary();
    ASSERT_TRUE(ap.isDictionary()) << field.getFullyQualifiedName();
    if (field.isText()) {
      ++text;
      EXPECT_TRUE(ap.getKey("/N").isStream());
      EXPECT_FALSE(field.getValueAsString().empty());
    } else {
      ASSERT_TRUE(field.isCheckbox()) << field.getFullyQualifiedName();
      ++check;
      EXPECT_TRUE(ap.getKey("/N").getKey("/Yes").isStream());
      EXPECT_TRUE(ap.getKey("/N").getKey("/Off").isStream());
      // A check box's widget shows the appearance named by its state, which must match the field's
      // value, so the drawn box agrees with the stored value.
      EXPECT_EQ(widgets[0].getAppearanceState(), field.getValue().getName());
    }
  }
  EXPECT_EQ(text, 8);
  EXPECT_EQ(check, 4);
}

// A second corpus of the same size, written into another directory, must match byte for byte, so
// the output cannot depend on the path. Only the text, images, many-pages and forms files are
// compared.
TEST_F(CorpusTest, TheSameSizeGivesTheSameBytes) {
  TempDir other;
  const Corpus again = make_corpus(other.path(), SMALL_CORPUS);
  for (auto [a, b] :
       {std::pair{corpus().text(), again.text()}, std::pair{corpus().images(), again.images()},
        std::pair{corpus().many_pages(), again.many_pages()},
        std::pair{corpus().forms(), again.forms()}}) {
    EXPECT_EQ(read_bytes(a), read_bytes(b)) << a.filename();
  }
}

// The first CorpusSize field is the text page count: the text document opens with 2 pages here and
// with 3 after the size changes.
TEST(CorpusReuse, ACompleteCorpusOfTheSameSizeIsKeptAndAnyOtherIsRewritten) {
  TempDir dir;
  const CorpusSize tiny{2, 1, 10, 3};
  const Corpus corpus = make_corpus(dir.path(), tiny);
  // Overwriting a file and writing the same size again leaves "kept" in place: a complete corpus
  // of that size is reused, not rewritten.
  write_bytes(corpus.text(), "kept");
  make_corpus(dir.path(), tiny);
  EXPECT_EQ(read_bytes(corpus.text()), "kept");

  // A run that stopped half way leaves no marker, so everything is written again.
  fs::remove(dir.path() / "corpus.txt");
  // Without the marker the corpus counts as incomplete, so the text document becomes a valid
  // 2-page PDF again.
  make_corpus(dir.path(), tiny);
  EXPECT_EQ(PDFBackend().open(corpus.text()), 2);

  write_bytes(corpus.text(), "stale");
  // The marker is present but the size differs, so the stale file is replaced by a 3-page
  // document.
  make_corpus(dir.path(), CorpusSize{3, 1, 10, 3});
  EXPECT_EQ(PDFBackend().open(corpus.text()), 3);
}

}  // namespace
}  // namespace paperwren::bench
