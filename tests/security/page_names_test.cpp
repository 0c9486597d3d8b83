// The names that other parts of a document give a page that leaves (Delete Page) or is rebuilt as
// an image (Apply Redactions): links into its structure, article threads, named pages, page
// labels, values its fields pass down, and the fields it takes with it. Judged on the written file
// as an attacker reads it: every object, streams decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/page_names_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren {
namespace {

using Handle = QPDFObjectHandle;
using testing::NAMED_WORDS;

// Each test writes a fixture document, removes one page through remove_page, and then rereads the
// file at the same path. Removal picks the path: raster redaction via secure_redact_raster, or
// PDFBackend::delete_page. The checks combine passes_qpdf_check, a text search over every object
// and decoded stream (everything, mentions), and direct walks of name trees, bead threads, label
// number trees and form fields through qpdf. The order of steps matters. KeptPages snapshots and
// expected labels must be taken before the removal, because the removal leaves its result at the
// same path they read.
enum class Removal { redact, delete_page };

// Both PrintTo and the suites' name generators use this text, so "Redact" and "Delete" become the
// test names' suffixes.
std::string name_of(Removal how) { return how == Removal::redact ? "Redact" : "Delete"; }
void PrintTo(Removal how, std::ostream* os) { *os << name_of(how); }

// Redaction passes one region {0, 0, 50, 50} and returns its report. Deletion goes through a fresh
// backend and returns an empty report, so only the redact path gives report fields any meaning.
RedactionReport remove_page(Removal how, const std::string& path, int page) {
  if (how == Removal::redact) return secure_redact_raster(path, page, {{0, 0, 50, 50}}, 72);
  PDFBackend backend;
  backend.open(path);
  backend.delete_page(page);
  return {};
}

// Every object of the file as text: dictionaries and arrays unparsed, streams decoded.
std::string everything(const std::string& path) {
  auto pdf = load_pdf(path);
  std::string out;
  for (auto& object : pdf->getAllObjects()) {
    if (object.isStream()) {
      // qpdf_dl_all asks for every filter to be decoded, so words inside compressed streams can be
      // found; the stream's dictionary is added unparsed alongside its data.
      auto data = object.getStreamData(qpdf_dl_all);
      out += object.getDict().unparse();
      out.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } else {
      // unparseResolved writes indirect references out as their values, so an object's text also
      // holds what it points to; a word may therefore appear several times.
      out += object.unparseResolved();
    }
    out += '\n';
  }
  return out;
}

bool mentions(const std::string& path, const std::string& word) {
  // Each call loads the file and rebuilds the whole text, so every check is a full pass over the
  // written document.
  return everything(path).find(word) != std::string::npos;
}

// The pages that stay, drawn before and after, pixel for pixel.
class KeptPages {
 public:
  // Renders each listed page at scale 0.5 from the file as it stands, so it must be built before
  // the removal rewrites that path.
  KeptPages(const std::string& path, std::vector<int> pages) : pages_(std::move(pages)) {
    RenderDocument doc(path);
    for (int page : pages_) before_.push_back(doc.render(page, 0.5));
  }
  // `moved(page)` is where a page stands after the removal.
  template <class Moved>
  void expect_unchanged(const std::string& path, Moved moved) const {
    RenderDocument doc(path);
    for (size_t i = 0; i < pages_.size(); ++i) {
      // Whole-image equality: the page at its new index must match the earlier render pixel for
      // pixel.
      EXPECT_EQ(doc.render(moved(pages_[i]), 0.5), before_[i]) << "page " << pages_[i];
    }
  }

 private:
  std::vector<int> pages_;
  std::vector<RasterImage> before_;
};

int after_removal(Removal how, int removed, int page) {
  // Only deletion shifts later pages down; redaction rebuilds the page where it stands. For
  // example, after deleting page 1 of three, page 2 is found at 1, and page 0 stays at 0.
  return how == Removal::delete_page && page > removed ? page - 1 : page;
}

class PageNamesTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
};

class StructureLinksTest : public PageNamesTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(StructureLinksTest, NoLinkIntoTheStructureBringsThePageBack) {
  const Removal how = GetParam();
  const auto path = (dir / "named.pdf").string();
  testing::write_named_pages_pdf(path);
  // This precondition shows the word was there, so the later EXPECT_FALSE proves the removal took
  // it out rather than passing vacuously.
  ASSERT_TRUE(mentions(path, NAMED_WORDS[1]));
  const KeptPages kept(path, {0, 2});

  remove_page(how, path, 1);

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_FALSE(mentions(path, NAMED_WORDS[1]));
  kept.expect_unchanged(path, [&](int page) { return after_removal(how, 1, page); });

  auto pdf = load_pdf(path);
  Handle root = pdf->getRoot();
  auto pages = pdf->getAllPages();
  // Kept pages 0 and 2 leave the old page 2 last in both cases: at index 1 after deletion, at
  // index 2 after redaction.
  const int last = static_cast<int>(pages.size()) - 1;
  // Every jump stays; only the tie to the element that left goes.
  Handle links = pages[0].getKey("/Annots");
  ASSERT_EQ(links.getArrayNItems(), 2);
  for (auto& link : links.aitems()) {
    // The first item of /D is the target page, which must still be that last page.
    EXPECT_EQ(link.getKey("/A").getKey("/D").getArrayItem(0).getObjGen(), pages[last].getObjGen());
  }
  EXPECT_FALSE(links.getArrayItem(0).getKey("/A").hasKey("/SD"));
  Handle item = root.getKey("/Outlines").getKey("/First");
  EXPECT_EQ(item.getKey("/Title").getUTF8Value(), "Tagged");
  EXPECT_FALSE(item.hasKey("/SE"));
  EXPECT_FALSE(item.getKey("/A").hasKey("/SD"));
  EXPECT_TRUE(item.getKey("/A").getKey("/D").isArray());
  EXPECT_TRUE(root.getKey("/OpenAction").getKey("/D").isArray());
  EXPECT_FALSE(root.getKey("/OpenAction").hasKey("/SD"));
  // The named destination "tagged" must survive as a dictionary, without its /SD.
  QPDFNameTreeObjectHelper dests(root.getKey("/Names").getKey("/Dests"), *pdf);
  Handle tagged;
  ASSERT_TRUE(dests.findObject("tagged", tagged));
  EXPECT_FALSE(tagged.hasKey("/SD"));

  Handle second = links.getArrayItem(1).getKey("/A");
  if (how == Removal::redact) {
    // The rebuilt document has no structure tree: no tie to it stays, nor any of its texts.
    EXPECT_FALSE(second.hasKey("/SD"));
    EXPECT_FALSE(mentions(path, "/SD"));
    EXPECT_FALSE(mentions(path, NAMED_WORDS[0]));
    EXPECT_FALSE(mentions(path, NAMED_WORDS[2]));
  } else {
    // A tie to an element that stays is kept.
    ASSERT_TRUE(second.hasKey("/SD"));
    EXPECT_EQ(second.getKey("/SD").getArrayItem(0).getKey("/ActualText").getUTF8Value(),
              NAMED_WORDS[2]);
  }
}

INSTANTIATE_TEST_SUITE_P(Removals, StructureLinksTest,
                         ::testing::Values(Removal::redact, Removal::delete_page),
                         [](const auto& info) { return name_of(info.param); });

// The keys of a name tree, each checked to lead to a dictionary.
std::set<std::string> live_keys(QPDF& pdf, Handle tree) {
  // A key leading to something other than a dictionary fails the test here but is still collected,
  // so the set comparison cannot hide a dead entry.
  std::set<std::string> keys;
  QPDFNameTreeObjectHelper helper(tree, pdf);
  for (auto entry : helper) {
    EXPECT_TRUE(entry.second.isDictionary()) << entry.first << " leads nowhere";
    keys.insert(entry.first);
  }
  return keys;
}

TEST_F(PageNamesTest, DeletePageLeavesNoNameOfThePage) {
  const auto path = (dir / "named.pdf").string();
  testing::write_named_pages_pdf(path);
  // This precondition shows the short thread's title is present before the deletion.
  ASSERT_TRUE(mentions(path, testing::SHORT_THREAD_TITLE));

  remove_page(Removal::delete_page, path, 1);

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_FALSE(mentions(path, testing::SHORT_THREAD_TITLE)) << "its thread lay only on the page";
  auto pdf = load_pdf(path);
  Handle root = pdf->getRoot();
  auto pages = pdf->getAllPages();
  // Only the names of pages that stay remain, and each still resolves to a dictionary.
  EXPECT_EQ(live_keys(*pdf, root.getKey("/Names").getKey("/Pages")),
            (std::set<std::string>{"page1", "page3"}));
  EXPECT_EQ(live_keys(*pdf, root.getKey("/StructTreeRoot").getKey("/IDTree")),
            (std::set<std::string>{"id1", "id3"}));

  // The long thread reads on from page 0's bead to page 2's, and back round.
  Handle threads = root.getKey("/Threads");
  ASSERT_EQ(threads.getArrayNItems(), 1);
  Handle thread = threads.getArrayItem(0);
  EXPECT_EQ(thread.getKey("/I").getKey("/Title").getUTF8Value(), "Long");
  Handle first = thread.getKey("/F");
  Handle second = first.getKey("/N");
  // The ring has two beads: /N runs first to second and back, /V runs the other way, and each bead
  // keeps /T to the thread and /P to its page.
  EXPECT_EQ(first.getKey("/T").getObjGen(), thread.getObjGen());
  EXPECT_EQ(first.getKey("/P").getObjGen(), pages[0].getObjGen());
  EXPECT_EQ(second.getKey("/P").getObjGen(), pages[1].getObjGen());
  EXPECT_EQ(second.getKey("/N").getObjGen(), first.getObjGen());
  EXPECT_EQ(first.getKey("/V").getObjGen(), second.getObjGen());
  EXPECT_EQ(second.getKey("/V").getObjGen(), first.getObjGen());
  // The page that was page 2 now lists the second bead first in its /B array.
  EXPECT_EQ(pages[1].getKey("/B").getArrayItem(0).getObjGen(), second.getObjGen());
}

TEST_F(PageNamesTest, DamagedNamesDoNotStopDeletePage) {
  const auto path = (dir / "named.pdf").string();
  testing::write_named_pages_pdf(path);
  {
    auto pdf = load_pdf(path);
    Handle root = pdf->getRoot();
    // A bead ring that never comes back, a structure destination that names no element, and a
    // label range that is no dictionary.
    Handle second = root.getKey("/Threads").getArrayItem(0).getKey("/F").getKey("/N");
    // The bead's /N now points to itself, so walking /N from the first bead never returns to it.
    second.replaceKey("/N", second);
    Handle first_page = pdf->getAllPages()[0];
    // A string where an /SD array is expected.
    first_page.getKey("/Annots").getArrayItem(0).getKey("/A").replaceKey(
        "/SD", Handle::newString("nowhere"));
    // The value for page 0 is the integer 5, not a label dictionary.
    root.replaceKey("/PageLabels", Handle::parse("<< /Nums [0 5 2 << /S /D >>] >>"));
    // QPDF reads objects from the open file as it needs them. The output therefore goes to another
    // name and replaces the original only after this block has released the loaded document.
    QPDFWriter writer(*pdf, (dir / "damaged.pdf").c_str());
    writer.write();
  }
  std::filesystem::rename(dir / "damaged.pdf", path);
  const KeptPages kept(path, {0, 2});

  remove_page(Removal::delete_page, path, 1);

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_FALSE(mentions(path, NAMED_WORDS[1]));
  EXPECT_FALSE(mentions(path, "nowhere"));
  // Delete-only mapping written out directly: page 2 moves to 1.
  kept.expect_unchanged(path, [](int page) { return page > 1 ? page - 1 : page; });
  auto pdf = load_pdf(path);
  // The range that began at page 2 now begins at 1, and the non-dictionary value for page 0 is
  // carried over untouched.
  EXPECT_EQ(pdf->getRoot().getKey("/PageLabels").getKey("/Nums").unparse(),
            "[ 0 5 1 << /S /D >> ]");
}

// A page's label as readers show it: prefix, then the number in the range's style.
std::string label_of(QPDF& pdf, int page) {
  Handle labels = pdf.getRoot().getKey("/PageLabels");
  // With no label tree, or no range at or below the page, a reader shows the 1-based page number.
  if (!labels.isDictionary()) return std::to_string(page + 1);
  QPDFNumberTreeObjectHelper tree(labels, pdf);
  long long offset = 0;  // from the range's first page
  Handle range;
  // Finds the range with the greatest key not above page; offset is page minus that key. With Nums
  // "0 << /S /r >> 2 << /S /D /St 10 >>", page 3 finds the range at 2 with offset 1, so n = 10 + 1
  // = 11.
  if (!tree.findObjectAtOrBelow(page, range, offset)) return std::to_string(page + 1);
  const long long first = range.getKey("/St").isInteger() ? range.getKey("/St").getIntValue() : 1;
  const long long n = first + offset;
  std::string label = range.getKey("/P").isString() ? range.getKey("/P").getUTF8Value() : "";
  const std::string style = range.getKey("/S").isName() ? range.getKey("/S").getName() : "";
  if (style == "/D") return label + std::to_string(n);
  if (style == "/r" || style == "/R") {
    // Greedy over values up to ten: 14 takes x and then iv, giving "xiv".
    static const std::vector<std::pair<int, std::string>> NUMERALS = {
        {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
    std::string roman;
    long long left = n;
    for (const auto& [value, text] : NUMERALS) {
      for (; left >= value; left -= value) roman += text;
    }
    if (style == "/R") {
      for (auto& c : roman) c = static_cast<char>(std::toupper(c));
    }
    return label + roman;
  }
  if (style == "/a" || style == "/A") {
    // The letter cycles every 26 and repeats one more time per cycle: n = 27 gives 'a' twice,
    // "aa", while n = 1 gives "a".
    const char letter = static_cast<char>((style == "/a" ? 'a' : 'A') + (n - 1) % 26);
    return label + std::string(static_cast<size_t>((n - 1) / 26 + 1), letter);
  }
  // A missing or other style yields only the prefix, as with "Cover".
  return label;
}

std::vector<std::string> labels_of(const std::string& path) {
  auto pdf = load_pdf(path);
  std::vector<std::string> labels;
  for (int i = 0; i < static_cast<int>(pdf->getAllPages().size()); ++i) {
    labels.push_back(label_of(*pdf, i));
  }
  return labels;
}

struct LabelCase {
  const char* name;
  int pages;
  const char* nums;
  int removed;
  // The number of ranges /Nums must hold after the removal; each range takes two entries, a key
  // and a dictionary.
  size_t ranges_after;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class PageLabelsTest : public PageNamesTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(PageLabelsTest, EveryOtherPageKeepsItsLabel) {
  const auto& c = GetParam();
  const auto path = (dir / "labelled.pdf").string();
  testing::write_labelled_pdf(path, c.pages, c.nums);
  std::vector<std::string> expected = labels_of(path);
  // Each remaining page must show exactly the label it showed before.
  expected.erase(expected.begin() + c.removed);

  remove_page(Removal::delete_page, path, c.removed);

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_EQ(labels_of(path), expected);
  auto pdf = load_pdf(path);
  Handle nums = pdf->getRoot().getKey("/PageLabels").getKey("/Nums");
  ASSERT_TRUE(nums.isArray());
  // With InsideARange the labels are i, ii, 10, 11, 12. Removing index 3 leaves 12 at index 3,
  // which needs a third range starting at 3 with /St 12.
  EXPECT_EQ(static_cast<size_t>(nums.getArrayNItems()), 2 * c.ranges_after) << nums.unparse();
  EXPECT_EQ(nums.getArrayItem(0).getIntValue(), 0) << "the first page has a range";
}

INSTANTIATE_TEST_SUITE_P(
    Labels, PageLabelsTest,
    ::testing::Values(
        LabelCase{"CoverWithItsOwnRange", 4, "0 << /P (Cover) >> 1 << /S /D >>", 0, 1},
        LabelCase{"FirstOfOneRange", 3, "0 << /S /D >>", 0, 1},
        LabelCase{"FirstOfARangeThatGoesOn", 5, "0 << /S /r >> 2 << /S /D /P (A-) >>", 2, 2},
        LabelCase{"InsideARange", 5, "0 << /S /r >> 2 << /S /D /St 10 >>", 3, 3},
        LabelCase{"LastOfARange", 5, "0 << /S /r >> 2 << /S /A >>", 1, 2},
        LabelCase{"OwnRangeInTheMiddle", 4, "0 << /S /D >> 1 << /P (Map) >> 2 << /S /D /St 2 >>", 1,
                  2},
        LabelCase{"LastPage", 3, "0 << /S /r >>", 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct InheritedCase {
  const char* name;
  Removal how;
  testing::InheritedValue form;
  // Whether the secret and the parent's /V and /DV must remain after the removal.
  bool value_stays;
};

void PrintTo(const InheritedCase& c, std::ostream* os) { *os << c.name; }

class InheritedValueTest : public PageNamesTest,
                           public ::testing::WithParamInterface<InheritedCase> {};

TEST_P(InheritedValueTest, AnInheritedValueStaysOnlyWhereAWidgetShowsIt) {
  const auto& c = GetParam();
  const auto path = (dir / "inherited.pdf").string();
  testing::write_inherited_value_pdf(path, c.form);

  remove_page(c.how, path, 0);

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_EQ(mentions(path, testing::INHERITED_SECRET), c.value_stays);
  auto pdf = load_pdf(path);
  // The test expects the parent field to be the first entry in /Fields.
  Handle parent = pdf->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
  EXPECT_EQ(parent.getKey("/T").getUTF8Value(), "Parent") << "the field stays with its widget";
  EXPECT_EQ(parent.hasKey("/V"), c.value_stays);
  EXPECT_EQ(parent.hasKey("/DV"), c.value_stays);
}

INSTANTIATE_TEST_SUITE_P(
    Removals, InheritedValueTest,
    ::testing::Values(
        InheritedCase{"DeleteShownOnTheOtherPage", Removal::delete_page, {false, false}, true},
        InheritedCase{"DeleteHiddenOnTheOtherPage", Removal::delete_page, {false, true}, false},
        InheritedCase{"DeleteHiddenWidgetOfAKid", Removal::delete_page, {true, true}, false},
        InheritedCase{"RedactShownWidgetOfAKid", Removal::redact, {true, false}, true},
        InheritedCase{"RedactHiddenOnTheOtherPage", Removal::redact, {false, true}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageNamesTest, RedactionNamesTheFieldsThatLeftWithThePage) {
  const auto path = (dir / "form.pdf").string();
  testing::FormSpec form = testing::nested_form();
  form.pages = {testing::text_page("Zero"), testing::text_page("One")};
  // Shared has widgets on both pages, so it keeps a widget on page 1 when page 0 is redacted;
  // Other lies only on page 1.
  testing::FieldSpec shared = testing::text_field("Shared", 0, {400, 700, 500, 720}, "(Kept)");
  shared.widgets.push_back({1, testing::Box{400, 700, 500, 720}, {}, ""});
  form.fields.push_back(shared);
  form.fields.push_back(testing::text_field("Other", 1, {100, 700, 300, 720}));
  testing::write_form_pdf(path, form);

  // No regions are given: page 0 is still rebuilt, and the fields lying only on it go.
  const RedactionReport report = secure_redact_raster(path, 0, {}, 72);

  std::vector<std::string> expected = testing::NESTED_TEXT_FIELDS;
  expected.push_back(testing::NESTED_RADIO);
  // The vectors are compared in order, so the report must list the nested text fields first and
  // the radio last.
  EXPECT_EQ(report.removed_fields, expected);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  // These names must appear nowhere in the file, decoded streams included.
  EXPECT_FALSE(mentions(path, "f1_01[0]"));
  EXPECT_FALSE(mentions(path, "c1_1[0]"));
  PDFBackend backend;
  backend.open(path);
  std::set<std::string> names;
  // The backend's own field listing must show exactly the two fields that kept a widget.
  for (const auto& field : backend.form_fields()) names.insert(field.name);
  EXPECT_EQ(names, (std::set<std::string>{"Shared", "Other"}));
}

}  // namespace
}  // namespace paperwren
