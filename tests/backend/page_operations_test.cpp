/*
 * Exercises the page-level edits of PDFBackend (rotate, delete, insert and extract) by writing
 * fixture PDFs into a temporary folder, opening them in the backend, making one edit and then
 * reading the result back. Most checks reopen the file with a separate QPDF or text reader, so
 * they see what the backend wrote to disk rather than its in-memory state. Parameterized suites
 * cover rotation sums and real-valued /Rotate entries, and a case table covers insert positions.
 * Two fixtures build richer documents: one has form fields and document extras, the other has
 * outlines, links and named destinations aimed at the page to be deleted. Many tests end with a
 * qpdf structural check of the rewritten file.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include "backend/pdf_backend.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/page_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren {
namespace {

using testing::PageSpec;

// gtest builds these members anew for each test. The helpers reuse one backend, so a helper that
// opens a file leaves the backend pointing at that file.
class PageOperationsTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  PDFBackend backend;

  // Writes one text page per string, in order, to dir/name and opens it in the backend. Later
  // reads must use the returned path. Calls with different names give separate files, which the
  // insert test relies on.
  std::string open_texts(const std::vector<std::string>& texts,
                         const std::string& name = "doc.pdf") {
    std::vector<PageSpec> pages;
    for (const auto& t : texts) pages.push_back(testing::text_page(t));
    auto path = (dir / name).string();
    testing::write_pdf(path, pages);
    backend.open(path);
    return path;
  }

  // The first word of each page, in page order.
  std::vector<std::string> page_words(const std::string& path) {
    std::vector<std::string> words;
    for (int i = 0; i < backend.page_count(); ++i) words.push_back(testing::page_text(path, i));
    return words;
  }

  // Reads /Rotate from disk with a fresh QPDF, so it reports what the backend wrote. It is read as
  // an integer because every expectation it is compared with is a whole number.
  long long stored_rotation(const std::string& path, int page) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return QPDFObjectHandle(pdf.getAllPages().at(page)).getKey("/Rotate").getIntValue();
  }
};

// One rotation scenario: the page's starting /Rotate (absent when empty), the turns applied in
// order, the /Rotate expected in the file afterwards, and the rendered width at scale 1. That
// width is 792 when the letter page shows sideways and 612 when upright.
struct RotateCase {
  const char* name;
  std::optional<long long> initial;
  std::vector<int> turns;
  long long stored;
  int shown_width;
};

class RotateTest : public PageOperationsTest, public ::testing::WithParamInterface<RotateCase> {};

// Turns add up without reduction modulo 360. From a stored 270, a turn of 180 is written as 450,
// and rendering treats 450 like 90, so the page shows 792 wide.
TEST_P(RotateTest, StoresTheUnreducedSum) {
  PageSpec page;
  page.rotate = GetParam().initial;
  auto path = (dir / "doc.pdf").string();
  testing::write_pdf(path, {page});
  backend.open(path);
  for (int degrees : GetParam().turns) backend.rotate(0, degrees);
  EXPECT_EQ(stored_rotation(path, 0), GetParam().stored);
  EXPECT_EQ(backend.render(0, 1.0).width(), GetParam().shown_width);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// Four turns of 90 store 360 and render upright at 612 wide. A single -90 stays -90 instead of
// becoming 270.
INSTANTIATE_TEST_SUITE_P(
    Turns, RotateTest,
    ::testing::Values(RotateCase{"Clockwise", std::nullopt, {90}, 90, 792},
                      RotateCase{"CounterClockwise", std::nullopt, {-90}, -90, 792},
                      RotateCase{"FullTurn", std::nullopt, {90, 90, 90, 90}, 360, 612},
                      RotateCase{"FromStored", 270, {180}, 450, 792}),
    [](const auto& info) { return std::string(info.param.name); });

// An angle of 45 and a page index past the single page each throw, and the file's bytes are
// compared afterwards to show nothing was written.
TEST_F(PageOperationsTest, RotateRefusesOtherAnglesWithoutWriting) {
  auto path = open_texts({"One"});
  const auto bytes = testing::read_bytes(path);
  EXPECT_THROW(backend.rotate(0, 45), std::invalid_argument);
  EXPECT_THROW(backend.rotate(3, 90), std::out_of_range);
  EXPECT_EQ(testing::read_bytes(path), bytes);
}

// Three-page form document. "OnZero" and "OnOne" each have one widget on their own page, "Both"
// has widgets on pages 1 and 2, and "group" is a typeless parent whose only kid sits on page 1.
// document_extras supplies the /Info title, outlines and metadata that the tests look for after an
// edit.
class DocumentKeepingTest : public PageOperationsTest {
 protected:
  std::string path;
  void SetUp() override {
    path = (dir / "form.pdf").string();
    testing::FormSpec spec;
    spec.pages = {testing::text_page("Zero"), testing::text_page("One"), testing::text_page("Two")};
    testing::FieldSpec both = testing::text_field("Both", 1, {100, 100, 200, 120});
    both.widgets.push_back({2, testing::Box{100, 100, 200, 120}, {}, ""});
    testing::FieldSpec group;
    group.name = "group";
    group.type = "";
    group.kids = {testing::text_field("inner", 1, {100, 200, 200, 220})};
    spec.fields = {testing::text_field("OnZero", 0, {100, 300, 200, 320}),
                   testing::text_field("OnOne", 1, {100, 300, 200, 320}), both, group};
    spec.document_extras = true;
    testing::write_form_pdf(path, spec);
    backend.open(path);
  }

  // Reads the /T of each entry in /AcroForm /Fields from disk, in array order. Kids of a parent
  // are not listed, so "group" counts once.
  std::vector<std::string> top_level_fields() {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<std::string> names;
    for (auto& f : pdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
      names.push_back(f.getKey("/T").getUTF8Value());
    }
    return names;
  }
};

// A rotation rewrites the file, yet all four top-level fields, the title and the outlines must
// still be there.
TEST_F(DocumentKeepingTest, RotateKeepsTheDocument) {
  backend.rotate(1, 90);
  QPDF pdf;
  pdf.processFile(path.c_str());
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Form fixture");
  EXPECT_TRUE(pdf.getRoot().getKey("/Outlines").isDictionary());
  EXPECT_EQ(top_level_fields().size(), 4u);
}

// Deleting page 1 must carry over the title, the first outline item and the metadata stream. Field
// entries are pruned according to where their widgets lie.
TEST_F(DocumentKeepingTest, DeleteKeepsTheDocumentAndDropsFieldsLeftWithoutWidgets) {
  backend.delete_page(1);
  EXPECT_EQ(page_words(path), (std::vector<std::string>{"Zero", "Two"}));
  QPDF pdf;
  pdf.processFile(path.c_str());
  EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Form fixture");
  EXPECT_TRUE(pdf.getRoot().getKey("/Outlines").getKey("/First").isDictionary());
  EXPECT_TRUE(pdf.getRoot().getKey("/Metadata").isStream());
  // "Both" keeps its widget on the former page 2; "OnOne" and the group's only kid went away.
  EXPECT_EQ(top_level_fields(), (std::vector<std::string>{"OnZero", "Both"}));
  auto fields = backend.form_fields();
  ASSERT_EQ(fields.size(), 2u);
  // Page indices from form_fields follow the new order: the remaining widget of "Both" was on page
  // 2 and is now on page 1.
  EXPECT_EQ(fields[1].name, "Both");
  EXPECT_EQ(fields[1].page, 1);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// Indices outside the document on either side are ignored without throwing, unlike rotate and
// extract, which throw out_of_range.
TEST_F(PageOperationsTest, DeleteOutsideTheDocumentRemovesNothing) {
  auto path = open_texts({"A", "B"});
  backend.delete_page(2);
  backend.delete_page(-1);
  EXPECT_EQ(page_words(path), (std::vector<std::string>{"A", "B"}));
}

// Deleting the last remaining page would leave no pages, so it throws invalid_argument and the
// bytes on disk stay the same.
TEST_F(PageOperationsTest, DeletingTheOnlyPageIsRefused) {
  auto path = open_texts({"A"});
  const auto bytes = testing::read_bytes(path);
  EXPECT_THROW(backend.delete_page(0), std::invalid_argument);
  EXPECT_EQ(testing::read_bytes(path), bytes);
}

// One insert position and the first word expected on each page afterwards. Positions -1 and 3 lie
// outside the three-page document and are expected to insert nothing.
struct InsertCase {
  int after;
  std::vector<std::string> order;
};

TEST_F(PageOperationsTest, InsertPlacesTheOtherPagesAfterTheGivenPage) {
  const InsertCase cases[] = {{0, {"p0", "s0", "s1", "p1", "p2"}},
                              {2, {"p0", "p1", "p2", "s0", "s1"}},
                              {-1, {"p0", "p1", "p2"}},
                              {3, {"p0", "p1", "p2"}}};
  const auto source = (dir / "source.pdf").string();
  // The source's pages take their media box from the page tree; the copies must carry it.
  std::vector<PageSpec> inherited{testing::text_page("s0", {0, 0, 300, 300}),
                                  testing::text_page("s1", {0, 0, 300, 300})};
  for (auto& p : inherited) p.inherit_media_box = true;
  testing::write_pdf(source, inherited);
  // Each case opens a fresh three-page file under its own name, such as "insert-1.pdf" for after =
  // -1. Earlier inserts therefore do not carry into later cases, while the single source file is
  // reused.
  for (const auto& c : cases) {
    auto path = open_texts({"p0", "p1", "p2"}, "insert" + std::to_string(c.after) + ".pdf");
    backend.insert_pdf(c.after, source);
    EXPECT_EQ(page_words(path), c.order) << "after " << c.after;
    EXPECT_TRUE(testing::passes_qpdf_check(path));
    // The index of an inserted page is only known to be 1 when inserting after position 0, so the
    // inherited 300 × 300 box is checked there.
    if (c.after == 0) {
      EXPECT_EQ(backend.page_size(1), (MediaBoxSize{300, 300}));
    }
  }
}

// Extraction writes page 1 alone to a new file, while the open document's bytes and the backend's
// path stay unchanged. A second backend then confirms the target holds one page with the text
// "p1". Index 2 on the two-page document throws out_of_range.
TEST_F(PageOperationsTest, ExtractWritesOnePageAndLeavesTheWorkCopy) {
  auto path = open_texts({"p0", "p1"});
  const auto bytes = testing::read_bytes(path);
  const auto target = (dir / "one.pdf").string();
  backend.extract(1, target);
  EXPECT_EQ(testing::read_bytes(path), bytes);
  EXPECT_EQ(backend.path(), path);
  PDFBackend other;
  EXPECT_EQ(other.open(target), 1);
  EXPECT_EQ(testing::page_text(target, 0), "p1");
  EXPECT_TRUE(testing::passes_qpdf_check(target));
  EXPECT_THROW(backend.extract(2, target), std::out_of_range);
}

// A /Rotate stored as a real number in its literal text, the integer expected after one turn of
// 90, and the rendered width at scale 1.
struct RealRotateCase {
  const char* name;
  const char* stored;
  long long after;  // stored once turned by 90
  int shown_width;
};

class RealRotateTest : public PageOperationsTest,
                       public ::testing::WithParamInterface<RealRotateCase> {};

// Readers take a real /Rotate as its value, so a turn must start from it.
TEST_P(RealRotateTest, TurnsFromTheStoredValue) {
  auto path = (dir / "doc.pdf").string();
  testing::write_pdf(path, {testing::text_page("Turned")});
  // set_page_key puts the literal text into /Rotate after the fixture is written, which is how a
  // real such as "90.0" gets into the file.
  testing::set_page_key(path, 0, "/Rotate", GetParam().stored);
  backend.open(path);
  backend.rotate(0, 90);
  EXPECT_EQ(stored_rotation(path, 0), GetParam().after);
  EXPECT_EQ(backend.render(0, 1.0).width(), GetParam().shown_width);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// "-90.0" plus 90 gives 0 and "270.0" plus 90 gives 360, both upright at 612 wide. Only "0.0"
// turns the page sideways to 792.
INSTANTIATE_TEST_SUITE_P(Reals, RealRotateTest,
                         ::testing::Values(RealRotateCase{"Ninety", "90.0", 180, 612},
                                           RealRotateCase{"MinusNinety", "-90.0", 0, 612},
                                           RealRotateCase{"TwoSeventy", "270.0", 360, 612},
                                           RealRotateCase{"Zero", "0.0", 90, 792}),
                         [](const auto& info) { return std::string(info.param.name); });

// The linked fixture gives page 1 its own text and font and points outline items, links on page
// one and named destinations at it. The test also expects /OpenAction to be gone after the
// deletion.
class DeleteLinkedPageTest : public PageOperationsTest {
 protected:
  std::string path;
  void SetUp() override {
    path = (dir / "linked.pdf").string();
    testing::write_linked_pdf(path);
    backend.open(path);
  }

  // Every object of the file as it stands, streams decoded, whether anything refers to it or not.
  std::string uncompressed() {
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::string out;
    for (auto& object : pdf.getAllObjects()) {
      out += object.unparse() + "\n";
      if (!object.isStream()) continue;
      // qpdf_dl_all decodes every filter qpdf can, so text inside compressed content streams or
      // font data becomes searchable bytes.
      auto data = object.getStreamData(qpdf_dl_all);
      out.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return out;
  }
};

TEST_F(DeleteLinkedPageTest, NothingOfTheDeletedPageIsWritten) {
  // Checks the fixture first: if the marker text were absent before deletion, its absence
  // afterwards would prove nothing.
  ASSERT_NE(uncompressed().find(testing::GONE_PAGE_TEXT), std::string::npos);
  backend.delete_page(1);

  const std::string bytes = uncompressed();
  // uncompressed() also walks unreferenced objects, so these checks fail if the deleted page's
  // content or font stays behind as an orphan object.
  EXPECT_EQ(bytes.find(testing::GONE_PAGE_TEXT), std::string::npos);
  EXPECT_EQ(bytes.find(testing::GONE_PAGE_FONT), std::string::npos);
  EXPECT_EQ(page_words(path), (std::vector<std::string>{"Page one", "Page three"}));
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(DeleteLinkedPageTest, ReferencesToThePageBecomeNullDestinations) {
  backend.delete_page(1);

  QPDF pdf;
  pdf.processFile(path.c_str());
  auto pages = pdf.getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  // The page now at index 1 is the former page three; its object identity is what surviving
  // destinations are compared with.
  const QPDFObjGen three = pages[1].getObjGen();

  // Outline items keep their titles; only the item to page three keeps a destination.
  std::vector<std::string> titles;
  for (auto item = pdf.getRoot().getKey("/Outlines").getKey("/First"); item.isDictionary();
       item = item.getKey("/Next")) {
    titles.push_back(item.getKey("/Title").getUTF8Value());
    const bool to_three = titles.back() == "To page three";
    // Items that pointed at the gone page (directly, through a name or through an action) lose
    // both /Dest and /A, but keep their title and place in the chain.
    EXPECT_EQ(item.hasKey("/Dest"), to_three) << titles.back();
    EXPECT_FALSE(item.hasKey("/A")) << titles.back();
    if (to_three) {
      EXPECT_EQ(item.getKey("/Dest").getArrayItem(0).getObjGen(), three);
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"To the gone page", "Via name", "Via action",
                                              "To page three"}));

  // Only the link to page three is left on page one.
  auto annots = pages[0].getKey("/Annots");
  // Page one started with links to more than one page; only one survives, and it points at the
  // former page three.
  ASSERT_EQ(annots.getArrayNItems(), 1);
  EXPECT_EQ(annots.getArrayItem(0).getKey("/Dest").getArrayItem(0).getObjGen(), three);

  // Named destinations of the page are gone, the others stay.
  QPDFNameTreeObjectHelper tree(pdf.getRoot().getKey("/Names").getKey("/Dests"), pdf);
  std::vector<std::string> names;
  for (const auto& [name, value] : tree) names.push_back(name);
  EXPECT_EQ(names, std::vector<std::string>{"three"});
  EXPECT_EQ(pdf.getRoot().getKey("/Dests").getKeys(), std::set<std::string>{"/three"});
  EXPECT_FALSE(pdf.getRoot().hasKey("/OpenAction"));
}

}  // namespace
}  // namespace paperwren
