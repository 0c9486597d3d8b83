// What a page that leaves (Delete Page) or is rebuilt as an image (Apply Redactions) leaves
// behind in the written file, judged as an attacker reads it: every object, streams decoded,
// every image extracted.
#include <gtest/gtest.h>

#include <filesystem>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>

#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/redaction_fixtures.hpp"
#include "tests/fixtures/removal_fixtures.hpp"

namespace paperwren {
namespace {

using testing::PAGE_WORDS;
using testing::SharedResources;

enum class Removal { redact, delete_page };

// Decodes with every filter qpdf knows, lossy image filters included, so scanned page data comes
// back as the bytes a reader would see rather than as compressed bytes where a word could hide
// from a text search.
std::string decoded(QPDFObjectHandle stream) {
  auto data = stream.getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// Every object of the file as text: dictionaries and arrays unparsed, streams decoded.
struct FileContents {
  // One string per object. A stream's dictionary is unparsed and its decoded data appended, so a
  // word matches whether it sits in a key, a string or drawn content.
  std::vector<std::string> objects;
  std::vector<std::string> images;  // the decoded data of every image XObject

  // Linear substring search that stops at the first object containing the word. An empty word
  // matches as soon as the file has any object.
  bool mentions(const std::string& word) const {
    for (const auto& text : objects) {
      if (text.find(word) != std::string::npos) return true;
    }
    return false;
  }
};

// Walks every object qpdf finds in the file, not only those reachable from the catalog, so an
// orphaned object left by a removal still counts as present.
FileContents read_everything(const std::string& path) {
  auto pdf = load_pdf(path);
  FileContents out;
  for (auto& object : pdf->getAllObjects()) {
    if (object.isStream()) {
      const std::string data = decoded(object);
      // Image data lands both here and in images: mentions covers it, and images lets a test count
      // image XObjects and search them alone.
      out.objects.push_back(object.getDict().unparse() + data);
      if (object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) out.images.push_back(data);
    } else {
      // unparseResolved prints the content of an indirect object instead of its reference, so its
      // text is searchable.
      out.objects.push_back(object.unparseResolved());
    }
  }
  return out;
}

// Reads only the page's own /Resources dictionary, never one inherited from a parent node. A
// category that is not a dictionary gives an empty set rather than an error.
std::set<std::string> resource_names(QPDFObjectHandle page, const std::string& category) {
  auto dict = page.getKey("/Resources").getKey(category);
  return dict.isDictionary() ? dict.getKeys() : std::set<std::string>{};
}

// Page numbers are zero-based. Redaction rasterises the page at 72 dpi with one 50 by 50 box at
// the origin. Deletion goes through the backend and returns an empty report, since only redaction
// produces one.
RedactionReport remove_page(Removal how, const std::string& path, int page) {
  if (how == Removal::redact) return secure_redact_raster(path, page, {{0, 0, 50, 50}}, 72);
  PDFBackend backend;
  backend.open(path);
  backend.delete_page(page);
  return {};
}

// Also builds the gtest parameter names below, so it must return identifier characters only.
std::string name_of(Removal how) { return how == Removal::redact ? "Redact" : "Delete"; }

class RemovedPageTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
};

// One parameter pairs a removal with the way the fixture shares resources among its pages, giving
// the four combinations instantiated below.
struct SharingCase {
  Removal how;
  SharedResources sharing;
};

// Lets gtest print a parameter in failure messages with the same text the name generator uses.
void PrintTo(const SharingCase& c, std::ostream* os) {
  *os << name_of(c.how) << (c.sharing == SharedResources::inherited ? "Inherited" : "OneIndirect");
}

class SharedResourcesTest : public RemovedPageTest,
                            public ::testing::WithParamInterface<SharingCase> {};

TEST_P(SharedResourcesTest, NothingOnlyTheRemovedPageDrewStays) {
  const auto [how, sharing] = GetParam();
  const auto path = (dir / "scans.pdf").string();
  testing::write_scanned_pdf(path, {sharing, false, false});
  std::vector<RasterImage> before;
  {
    RenderDocument doc(path);
    // Renders pages 0 and 2 before the removal. Redaction keeps a page in place, so the third page
    // stays at index 2; deletion moves it to 1.
    for (int i : {0, 2}) before.push_back(doc.render(i, 0.5));
    // The fixture's shared dictionary does offer page 2's objects to the other pages.
    ASSERT_TRUE(read_everything(path).mentions(PAGE_WORDS[1]));
  }

  // The report is ignored: only what stays in the file matters here.
  remove_page(how, path, 1);

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  const auto contents = read_everything(path);
  EXPECT_FALSE(contents.mentions(PAGE_WORDS[1]));
  for (const auto& image : contents.images) {
    EXPECT_EQ(image.find(PAGE_WORDS[1]), std::string::npos);
  }
  // The other pages' scans stay, and a redaction adds the page's image.
  EXPECT_EQ(contents.images.size(), how == Removal::redact ? 3u : 2u);
  EXPECT_TRUE(contents.mentions(PAGE_WORDS[0]));
  EXPECT_TRUE(contents.mentions(PAGE_WORDS[2]));

  RenderDocument doc(path);
  const int last = how == Removal::redact ? 2 : 1;
  ASSERT_EQ(doc.page_count(), last + 1);
  EXPECT_EQ(doc.render(0, 0.5), before[0]);
  EXPECT_EQ(doc.render(last, 0.5), before[1]);

  // Each page that stays names exactly what its content draws.
  auto pdf = load_pdf(path);
  auto pages = pdf->getAllPages();
  // Pairs a page index with the suffix of the fixture's resource names. The removed page's names
  // end in 2, so any leftover /Fm2 or /Im2 breaks the set equality below.
  const std::vector<std::pair<int, std::string>> kept = {{0, "1"}, {last, "3"}};
  for (const auto& [index, n] : kept) {
    SCOPED_TRACE("page " + std::to_string(index));
    // Exact set equality: a name kept for the removed page fails just as a missing one does.
    EXPECT_EQ(resource_names(pages[index], "/XObject"),
              (std::set<std::string>{"/Fm" + n, "/Im" + n}));
    EXPECT_EQ(resource_names(pages[index], "/Font"), std::set<std::string>{"/F" + n});
    EXPECT_EQ(resource_names(pages[index], "/Pattern"), std::set<std::string>{"/P" + n});
    EXPECT_EQ(resource_names(pages[index], "/Shading"), std::set<std::string>{"/Sh" + n});
    EXPECT_EQ(resource_names(pages[index], "/ExtGState"), std::set<std::string>{"/GS" + n});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Removals, SharedResourcesTest,
    ::testing::Values(SharingCase{Removal::redact, SharedResources::inherited},
                      SharingCase{Removal::redact, SharedResources::one_indirect},
                      SharingCase{Removal::delete_page, SharedResources::inherited},
                      SharingCase{Removal::delete_page, SharedResources::one_indirect}),
    [](const auto& info) {
      return name_of(info.param.how) +
             (info.param.sharing == SharedResources::inherited ? "Inherited" : "OneIndirect");
    });

// Printer for the single Removal parameter, mirroring the test name.
void PrintTo(Removal how, std::ostream* os) { *os << name_of(how); }

class TaggedTest : public RemovedPageTest, public ::testing::WithParamInterface<Removal> {};

TEST_P(TaggedTest, StructureOfThePageLeavesWithIt) {
  const auto path = (dir / "tagged.pdf").string();
  testing::write_scanned_pdf(path, {SharedResources::one_indirect, true, false});

  // The report is only checked in the redaction branch.
  const RedactionReport report = remove_page(GetParam(), path, 1);

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  EXPECT_FALSE(read_everything(path).mentions(PAGE_WORDS[1]));
  auto pdf = load_pdf(path);
  auto tree = pdf->getRoot().getKey("/StructTreeRoot");
  // The two removals part here. Redaction rebuilds the document without a structure tree; deletion
  // keeps the tree and trims it.
  if (GetParam() == Removal::redact) {
    // The rebuilt document has no structure tree, and the box says so.
    EXPECT_FALSE(tree.isDictionary());
    EXPECT_EQ(report.removed, std::vector<std::string>{"accessibility tags"});
    return;
  }
  // The other pages keep their tagged paragraphs.
  ASSERT_TRUE(tree.isDictionary());
  // The root's /K is one element whose own /K holds the paragraphs. Two remain after page 1
  // leaves.
  auto paragraphs = tree.getKey("/K").getKey("/K");
  ASSERT_EQ(paragraphs.getArrayNItems(), 2);
  EXPECT_EQ(paragraphs.getArrayItem(0).getKey("/ActualText").getUTF8Value(), "OnlyPageOne text");
  EXPECT_EQ(paragraphs.getArrayItem(1).getKey("/ActualText").getUTF8Value(), "OnlyPageThree text");
  // /Nums is a flat array of key and value pairs, so four items means two entries, one per
  // remaining page.
  EXPECT_EQ(tree.getKey("/ParentTree").getKey("/Nums").getArrayNItems(), 4);
}

INSTANTIATE_TEST_SUITE_P(Removals, TaggedTest,
                         ::testing::Values(Removal::redact, Removal::delete_page),
                         [](const auto& info) { return name_of(info.param); });

// note_value_stays is whether the text NoteSecret may still appear in the file. choice_value is
// the name the choice field's /V must hold afterwards.
struct FieldCase {
  const char* name;
  Removal how;
  int page;
  bool note_value_stays;
  std::string choice_value;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FieldsAcrossPagesTest : public RemovedPageTest,
                              public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldsAcrossPagesTest, FieldsKeepTheirOtherWidgetsAndShownValuesOnly) {
  const auto& c = GetParam();
  const auto path = (dir / "fields.pdf").string();
  testing::write_fields_across_pages_pdf(path);

  remove_page(c.how, path, c.page);

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  auto pdf = load_pdf(path);
  auto fields = pdf->getRoot().getKey("/AcroForm").getKey("/Fields");
  // Whichever page leaves, the test expects both fields kept, Note with one widget and the choice
  // field with two.
  ASSERT_EQ(fields.getArrayNItems(), 2);
  auto note = fields.getArrayItem(0);
  auto choice = fields.getArrayItem(1);
  EXPECT_EQ(note.getKey("/T").getUTF8Value(), "Note");
  EXPECT_EQ(note.getKey("/Kids").getArrayNItems(), 1);
  EXPECT_EQ(choice.getKey("/Kids").getArrayNItems(), 2);
  // A value no remaining widget shows is gone from the file, appearances included.
  EXPECT_EQ(read_everything(path).mentions("NoteSecret"), c.note_value_stays);
  EXPECT_EQ(choice.getKey("/V").getName(), c.choice_value);
  for (auto& widget : choice.getKey("/Kids").aitems()) {
    // A widget counts as showing the value when its normal appearance has a state of that name.
    // Otherwise its /AS must be /Off. When the value itself is /Off, both expectations agree.
    const bool on = widget.getKey("/AP").getKey("/N").hasKey(c.choice_value);
    EXPECT_EQ(widget.getKey("/AS").getName(), on ? c.choice_value : "/Off");
  }

  // The fields still fill through the widgets they kept.
  PDFBackend backend;
  backend.open(path);
  // The test takes an empty result as every update applied through the remaining widget.
  EXPECT_TRUE(backend.update_fields({{"Note", "Later"}}).empty());
}

// Page 0 holds the widgets that show the values. Removing it clears NoteSecret and leaves the
// choice field at /Off; removing page 1 keeps both.
INSTANTIATE_TEST_SUITE_P(
    Removals, FieldsAcrossPagesTest,
    ::testing::Values(FieldCase{"RedactHiddenWidgetsPage", Removal::redact, 1, true, "/A"},
                      FieldCase{"RedactShownWidgetsPage", Removal::redact, 0, false, "/Off"},
                      FieldCase{"DeleteHiddenWidgetsPage", Removal::delete_page, 1, true, "/A"},
                      FieldCase{"DeleteShownWidgetsPage", Removal::delete_page, 0, false, "/Off"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemovedPageTest, RedactionKeepsBookmarksAndNamedDestinations) {
  const auto path = (dir / "book.pdf").string();
  testing::write_scanned_pdf(path, {SharedResources::inherited, false, true});

  // An empty box list still rebuilds page 1 as an image, so this exercises the rebuild alone.
  const RedactionReport report = secure_redact_raster(path, 1, {}, 72);

  EXPECT_TRUE(report.removed.empty()) << "the document had nothing else to lose";
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  auto pdf = load_pdf(path);
  auto pages = pdf->getAllPages();
  // Follows /First and then /Next until a non-dictionary ends the chain, recording each title with
  // the object id of the page its /Dest targets.
  std::vector<std::pair<std::string, QPDFObjGen>> outline;
  for (auto item = pdf->getRoot().getKey("/Outlines").getKey("/First"); item.isDictionary();
       item = item.getKey("/Next")) {
    outline.emplace_back(item.getKey("/Title").getUTF8Value(),
                         item.getKey("/Dest").getArrayItem(0).getObjGen());
  }
  // The bookmark of the redacted page now leads to its image page.
  EXPECT_EQ(outline,
            (std::vector<std::pair<std::string, QPDFObjGen>>{{"Chapter 1", pages[0].getObjGen()},
                                                             {"Chapter 2", pages[1].getObjGen()},
                                                             {"Chapter 3", pages[2].getObjGen()}}));
  QPDFNameTreeObjectHelper dests(pdf->getRoot().getKey("/Names").getKey("/Dests"), *pdf);
  QPDFObjectHandle chapter2;
  ASSERT_TRUE(dests.findObject("chapter2", chapter2));
  EXPECT_EQ(chapter2.getArrayItem(0).getObjGen(), pages[1].getObjGen());
  // /Im0 on page 1 shows that the target is the raster page that replaced the original.
  EXPECT_TRUE(pages[1].getKey("/Resources").getKey("/XObject").getKey("/Im0").isStream());
  QPDFObjectHandle chapter3;
  ASSERT_TRUE(dests.findObject("chapter3", chapter3));
  EXPECT_EQ(chapter3.getArrayItem(0).getObjGen(), pages[2].getObjGen());
}

TEST_F(RemovedPageTest, RedactionDropsAScriptOfABookmarkAndSaysSo) {
  const auto path = (dir / "book.pdf").string();
  testing::write_scanned_pdf(path, {SharedResources::inherited, false, true});
  {
    auto pdf = load_pdf(path);
    auto third = pdf->getRoot().getKey("/Outlines").getKey("/Last");
    // Gives the third bookmark a JavaScript action beside its /Dest. The result is written to
    // another file and renamed over path, so the file being read is never written to.
    third.replaceKey("/A", QPDFObjectHandle::parse("<< /S /JavaScript /JS (bookmarkScript()) >>"));
    QPDFWriter writer(*pdf, (dir / "scripted.pdf").c_str());
    writer.write();
  }
  std::filesystem::rename(dir / "scripted.pdf", path);

  const RedactionReport report = secure_redact_raster(path, 1, {}, 72);

  EXPECT_EQ(report.removed, std::vector<std::string>{"scripts"});
  EXPECT_FALSE(read_everything(path).mentions("bookmarkScript"));
  auto pdf = load_pdf(path);
  auto third = pdf->getRoot().getKey("/Outlines").getKey("/Last");
  EXPECT_EQ(third.getKey("/Title").getUTF8Value(), "Chapter 3");
  EXPECT_TRUE(third.getKey("/Dest").isArray()) << "the jump itself stays";
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(RemovedPageTest, RedactionNamesWhatTheRebuildLeftOut) {
  const auto path = (dir / "rich.pdf").string();
  testing::write_rich_pdf(path, 3);

  const RedactionReport report = secure_redact_raster(path, 1, {}, 72);

  // The report must list exactly these categories in this order.
  EXPECT_EQ(report.removed,
            (std::vector<std::string>{"attachments", "document metadata", "scripts"}));
  auto pdf = load_pdf(path);
  // The bookmark and the named destination of the first page stay; the script opening the
  // document does not.
  EXPECT_EQ(pdf->getRoot().getKey("/Outlines").getKey("/First").getKey("/Title").getUTF8Value(),
            "Start");
  // Only /Dests survives under /Names: the other name trees, such as attachments and scripts, are
  // gone.
  EXPECT_EQ(pdf->getRoot().getKey("/Names").getKeys(), std::set<std::string>{"/Dests"});
  EXPECT_FALSE(pdf->getRoot().hasKey("/OpenAction"));
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// Bookmarks that jump and then run more keep their jumps, to the redacted page's image as to the
// others; what was chained after the jump goes, and is named when it did more than jump again.
TEST_F(RemovedPageTest, RedactionKeepsTheJumpOfABookmarkWithChainedActions) {
  for (const bool scripts : {true, false}) {
    SCOPED_TRACE(scripts ? "scripts chained" : "jumps chained");
    const auto path = (dir / "chained.pdf").string();
    testing::write_chained_bookmarks_pdf(path, scripts);
    std::vector<RasterImage> before;
    {
      RenderDocument doc(path);
      for (int i : {0, 2}) before.push_back(doc.render(i, 0.5));
    }

    // One box covering the bottom 200 points across the full 612-point width, at 72 dpi.
    const RedactionReport report = secure_redact_raster(path, 1, {{0, 0, 612, 200}}, 72);

    EXPECT_EQ(report.removed,
              scripts ? std::vector<std::string>{"scripts"} : std::vector<std::string>{});
    EXPECT_TRUE(testing::passes_qpdf_check(path));
    const auto contents = read_everything(path);
    EXPECT_FALSE(contents.mentions("chainedScript"));
    EXPECT_FALSE(contents.mentions("chainedLaunch"));
    auto pdf = load_pdf(path);
    auto pages = pdf->getAllPages();
    std::vector<std::pair<std::string, QPDFObjGen>> outline;
    for (auto item = pdf->getRoot().getKey("/Outlines").getKey("/First"); item.isDictionary();
         item = item.getKey("/Next")) {
      auto action = item.getKey("/A");
      // Each bookmark action must be reduced to a plain /GoTo with no chained /Next.
      EXPECT_TRUE(action.getKey("/S").isNameAndEquals("/GoTo"));
      EXPECT_FALSE(action.hasKey("/Next"));
      outline.emplace_back(item.getKey("/Title").getUTF8Value(),
                           action.getKey("/D").getArrayItem(0).getObjGen());
    }
    // Order follows the fixture: the bookmark to the first page comes last.
    EXPECT_EQ(outline, (std::vector<std::pair<std::string, QPDFObjGen>>{
                           {"Second page", pages[1].getObjGen()},
                           {"Third page", pages[2].getObjGen()},
                           {"First page", pages[0].getObjGen()}}));
    // The link on a page that stays keeps the action it shared with a bookmark, chain and all.
    auto link = pages[2].getKey("/Annots").getArrayItem(0).getKey("/A");
    // The link shares its action with a bookmark, yet keeps its chain: trimming applies to the
    // bookmark's copy only.
    EXPECT_EQ(link.getKey("/D").getArrayItem(0).getObjGen(), pages[2].getObjGen());
    EXPECT_TRUE(link.getKey("/Next").isArray());

    RenderDocument doc(path);
    EXPECT_EQ(doc.render(0, 0.5), before[0]);
    EXPECT_EQ(doc.render(2, 0.5), before[1]);
    // The rasterised page carries no text layer, so its extracted text is empty.
    EXPECT_EQ(testing::page_text(path, 1), "");
  }
}

}  // namespace
}  // namespace paperwren
