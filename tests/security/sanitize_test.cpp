/*
 * Tests sanitize_pdf and verify_sanitized on generated documents. Each test writes a fixture into
 * a temporary folder and sanitizes it in place with four flags: metadata, attachments, javascript
 * and annotations. It then reloads the file with QPDF and checks which entries, objects and bytes
 * remain. extras_of reduces a file to a set of labels, so a case's expected result is EVERYTHING
 * minus the labels its flags remove. every_object_decoded joins the text of every object and every
 * decoded stream, so a secret word can be searched for anywhere. The tests also check that the
 * rewrite stays linearised, uses object streams, passes qpdf's check, leaves no paperwren_
 * temporary files and reports what it removed.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <string>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/active_content.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/page_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

// Declared here because the looping-script test uses it before its definition further down.
std::string every_object_decoded(const std::string& path);

// The document-level and page-level extras of a file, by the names used in the cases below.
std::set<std::string> extras_of(const std::string& path) {
  auto pdf = load_pdf(path);
  std::set<std::string> out;
  auto root = pdf->getRoot();
  auto info = pdf->getTrailer().getKey("/Info");
  // An /Info dictionary with no keys is not reported. The sanitized files keep an empty /Info, and
  // this is what lets "info" count as removed.
  if (info.isDictionary() && !info.getKeys().empty()) out.insert("info");
  if (root.hasKey("/Metadata")) out.insert("metadata");
  // The /Names subkeys are read only when /Names is a dictionary, so an array there reports none
  // of them.
  auto names = root.getKey("/Names");
  if (names.isDictionary()) {
    if (names.hasKey("/EmbeddedFiles")) out.insert("embedded");
    if (names.hasKey("/JavaScript")) out.insert("javascript");
    if (names.hasKey("/Dests")) out.insert("dests");
  }
  // These catalog keys are reported under their own PDF names, unlike the lowercase labels above.
  for (const char* key : {"/AF", "/OpenAction", "/AA", "/Outlines", "/AcroForm"}) {
    if (root.hasKey(key)) out.insert(key);
  }
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  bool all_aa = true, any_aa = false, all_annots = true, any_annots = false;
  for (auto& page : pages) {
    const bool aa = page.getObjectHandle().hasKey("/AA");
    const bool annots = page.getObjectHandle().hasKey("/Annots");
    // The four updates run once per page, and the labels are chosen only after the loop has seen
    // every page.
    all_aa &= aa, any_aa |= aa, all_annots &= annots, any_annots |= annots;
  }
  if (all_aa) out.insert("page /AA");
  if (any_aa && !all_aa) out.insert("some page /AA");
  if (all_annots) out.insert("page /Annots");
  if (any_annots && !all_annots) out.insert("some page /Annots");
  return out;
}

// Every label extras_of can report, except the two "some page" ones. Each options case asserts
// that the rich fixture starts with exactly this set.
const std::set<std::string> EVERYTHING = {"info",      "metadata",  "embedded",    "javascript",
                                          "dests",     "/AF",       "/OpenAction", "/AA",
                                          "/Outlines", "/AcroForm", "page /AA",    "page /Annots"};

// Takes the set by value, so the caller's set is untouched. Names in gone that are not present are
// ignored.
std::set<std::string> without(std::set<std::string> all, const std::set<std::string>& gone) {
  for (const auto& g : gone) all.erase(g);
  return all;
}

class SanitizeTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;

  // Writes the three-page rich fixture to work.pdf in dir and returns its path. Each call
  // overwrites the same file.
  std::string rich() {
    auto path = (dir / "work.pdf").string();
    testing::write_rich_pdf(path, 3);
    return path;
  }
};

// The four flags are passed to sanitize_pdf in this order. removed lists the extras_of labels
// those flags are expected to take away.
struct OptionsCase {
  const char* name;
  bool metadata, attachments, javascript, annotations;
  std::set<std::string> removed;
};

class SanitizeOptionsTest : public SanitizeTest,
                            public ::testing::WithParamInterface<OptionsCase> {};

// The file starts with every extra, so a missing label afterwards was removed by sanitize_pdf, and
// a remaining one was left by it.
TEST_P(SanitizeOptionsTest, RemovesExactlyTheSelectedEntries) {
  const auto& c = GetParam();
  auto path = rich();
  ASSERT_EQ(extras_of(path), EVERYTHING);

  sanitize_pdf(path, {c.metadata, c.attachments, c.javascript, c.annotations});

  // Example: metadata_only removes only "info" and "metadata", so the other ten labels, dests and
  // /Outlines among them, must still be there.
  EXPECT_EQ(extras_of(path), without(EVERYTHING, c.removed));
  auto pdf = load_pdf(path);
  EXPECT_TRUE(pdf->isLinearized());
  // /Info stays a dictionary even when emptied. extras_of hides it only because it has no keys.
  EXPECT_TRUE(pdf->getTrailer().getKey("/Info").isDictionary());
  EXPECT_EQ(QPDFPageDocumentHelper(*pdf).getAllPages().size(), 3u);
  // The rewrite must use object streams, so the raw bytes contain "/ObjStm".
  EXPECT_NE(testing::read_bytes(path).find("/ObjStm"), std::string::npos);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  // No file whose name starts with paperwren_ may be left in the temporary folder or beside the
  // document.
  for (const auto& folder : {tmp.path(), dir.path()}) {
    for (const auto& p : testing::list_dir(folder)) {
      EXPECT_FALSE(p.filename().string().starts_with("paperwren_")) << p;
    }
  }
}

// window_defaults is the union of metadata_only, attachments_only and javascript_only. Annotations
// are not selected in it, so "page /Annots" stays. No case removes dests, /Outlines or /AcroForm.
// Test names come from OptionsCase::name.
INSTANTIATE_TEST_SUITE_P(
    Options, SanitizeOptionsTest,
    ::testing::Values(OptionsCase{"window_defaults",
                                  true,
                                  true,
                                  true,
                                  false,
                                  {"info", "metadata", "embedded", "/AF", "javascript",
                                   "/OpenAction", "/AA", "page /AA"}},
                      OptionsCase{"metadata_only", true, false, false, false, {"info", "metadata"}},
                      OptionsCase{
                          "attachments_only", false, true, false, false, {"embedded", "/AF"}},
                      OptionsCase{"javascript_only",
                                  false,
                                  false,
                                  true,
                                  false,
                                  {"javascript", "/OpenAction", "/AA", "page /AA"}},
                      OptionsCase{"annotations_only", false, false, false, true, {"page /Annots"}},
                      OptionsCase{"nothing", false, false, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no options, sanitize_pdf behaves like window_defaults. Annotations stay, so the widget and
// the link on page 0 survive while the attached file's text is gone from the raw bytes.
TEST_F(SanitizeTest, DefaultsAreTheWindowsOptionsAndKeepWidgetsAndLinks) {
  auto path = rich();
  sanitize_pdf(path);
  auto pdf = load_pdf(path);
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  EXPECT_EQ(pages[0].getAnnotations("/Widget").size(), 1u);
  EXPECT_EQ(pages[0].getAnnotations("/Link").size(), 1u);
  EXPECT_EQ(testing::read_bytes(path).find("attached notes"), std::string::npos);
}

// A file written without /Info comes back with an indirect /Info that has no keys. Both pages
// still open.
TEST_F(SanitizeTest, PlainDocumentKeepsItsContentAndGetsAnEmptyInfo) {
  auto path = (dir / "plain.pdf").string();
  testing::write_pdf(path, {testing::text_page("Hello"), testing::text_page("World")});
  ASSERT_FALSE(load_pdf(path)->getTrailer().hasKey("/Info"));

  sanitize_pdf(path);

  auto pdf = load_pdf(path);
  auto info = pdf->getTrailer().getKey("/Info");
  EXPECT_TRUE(info.isDictionary());
  EXPECT_TRUE(info.isIndirect());
  EXPECT_TRUE(info.getKeys().empty());
  PDFBackend backend;
  // Expected to equal the number of pages written.
  EXPECT_EQ(backend.open(path), 2);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// In a damaged file /Info may be any object: emptying it in place would empty the page tree.
TEST_F(SanitizeTest, InfoPointingAtThePageTreeIsReplacedAndEveryPageKept) {
  auto path = (dir / "damaged.pdf").string();
  testing::write_pdf(
      path, {testing::text_page("One"), testing::text_page("Two"), testing::text_page("Three")});
  testing::point_info_at_page_tree(path);
  ASSERT_EQ(load_pdf(path)->getTrailer().getKey("/Info").getKey("/Type").getName(), "/Pages");

  sanitize_pdf(path);

  auto pdf = load_pdf(path);
  auto info = pdf->getTrailer().getKey("/Info");
  EXPECT_TRUE(info.isDictionary());
  EXPECT_TRUE(info.getKeys().empty());
  // A /Count of 3 and the third page's text show that the page tree kept every page, so /Info must
  // have been given a dictionary of its own.
  EXPECT_EQ(pdf->getRoot().getKey("/Pages").getKey("/Count").getIntValue(), 3);
  PDFBackend backend;
  EXPECT_EQ(backend.open(path), 3);
  EXPECT_EQ(testing::page_text(path, 2), "Three");
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// Only the removals that depend on a damaged entry are skipped. /AF, /AA, /Metadata and each
// page's /AA still go, /Names is left as the array it was, and the result passes qpdf's check.
TEST_F(SanitizeTest, AFaultyEntrySkipsOnlyItsOwnRemoval) {
  // /Names of the wrong kind, and an /OpenAction that is a plain destination.
  auto path = rich();
  {
    auto pdf = load_pdf(path);
    auto root = pdf->getRoot();
    // An array of names where a dictionary belongs.
    root.replaceKey("/Names", QPDFObjectHandle::parse("[ /EmbeddedFiles /JavaScript ]"));
    auto dest = QPDFObjectHandle::newArray();
    // The destination points at the second page's object and uses /Fit.
    dest.appendItem(QPDFPageDocumentHelper(*pdf).getAllPages()[1].getObjectHandle());
    dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    root.replaceKey("/OpenAction", dest);
    // The writer keeps the name it is given until it is done.
    const fs::path odd = dir / "odd.pdf";
    // The altered document goes to a new file, and path switches to it, so work.pdf itself is not
    // modified.
    QPDFWriter writer(*pdf, odd.c_str());
    writer.write();
  }
  path = (dir / "odd.pdf").string();

  const auto report = sanitize_pdf(path);
  // The open action only showed a page: it is named as an action, not as a script.
  EXPECT_EQ(report.automatic_actions, 1);

  auto pdf = load_pdf(path);
  auto root = pdf->getRoot();
  // /Names was not a dictionary, so it is kept unchanged.
  EXPECT_TRUE(root.getKey("/Names").isArray());
  for (const char* key : {"/AF", "/OpenAction", "/AA", "/Metadata"}) {
    EXPECT_FALSE(root.hasKey(key)) << key;
  }
  for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    EXPECT_FALSE(page.getObjectHandle().hasKey("/AA"));
  }
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

// Scripts whose /Next leads back to themselves, shared by two links: the walk ends, both links
// lose the loop and keep their place.
TEST_F(SanitizeTest, ScriptChainThatLoopsIsRemovedAndTheWalkEnds) {
  // Builds a one-page file, then reopens it to add a JavaScript action whose /Next is a Launch
  // action. The Launch action's /Next array points back to the first action, so following /Next
  // from either action never reaches an end.
  const auto plain = dir / "plain.pdf";
  testing::write_pdf(plain, {testing::text_page("Loop")});
  const auto path = dir / "loop.pdf";
  {
    QPDF pdf;
    pdf.processFile(plain.c_str());
    auto first =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /S /JavaScript /JS (LoopOneSecret) >>"));
    auto second =
        pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /S /Launch /F (LoopTwoSecret.exe) >>"));
    first.replaceKey("/Next", second);
    // /Next can be a single action or an array, and the second action uses the array form.
    second.replaceKey("/Next", QPDFObjectHandle::parse("[ ]"));
    second.getKey("/Next").appendItem(first);
    auto annots = QPDFObjectHandle::newArray();
    // Two links at different rectangles share the same first action object.
    for (const char* rect : {"[0 0 50 50]", "[60 0 110 50]"}) {
      auto link = pdf.makeIndirectObject(QPDFObjectHandle::parse(
          std::string("<< /Type /Annot /Subtype /Link /Rect ") + rect + " >>"));
      link.replaceKey("/A", first);
      annots.appendItem(link);
    }
    QPDFPageDocumentHelper(pdf).getAllPages()[0].getObjectHandle().replaceKey("/Annots", annots);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
  }

  const auto report = sanitize_pdf(path.string());

  // 2 matches the two distinct action objects, JavaScript and Launch, even though each one can be
  // reached from both links and from the other action.
  EXPECT_EQ(report.scripts, 2);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  // Every object and decoded stream is searched, so an action left in the file without any
  // reference would still be found.
  const std::string after = every_object_decoded(path.string());
  EXPECT_EQ(after.find("LoopOneSecret"), std::string::npos);
  EXPECT_EQ(after.find("LoopTwoSecret"), std::string::npos);
  auto pdf = load_pdf(path.string());
  auto links = QPDFPageDocumentHelper(*pdf).getAllPages()[0].getAnnotations();
  // Both links stay on the page, and neither keeps an /A.
  ASSERT_EQ(links.size(), 2u);
  for (auto& link : links) EXPECT_FALSE(link.getObjectHandle().hasKey("/A"));
}

// The bytes begin like a PDF but hold nothing parseable. sanitize_pdf must throw and leave the
// file byte for byte as it was written.
TEST_F(SanitizeTest, UnreadableFileIsLeftAsItWas) {
  auto path = (dir / "broken.pdf").string();
  testing::write_bytes(path, "%PDF-1.7\nnot a document\n");
  EXPECT_ANY_THROW(sanitize_pdf(path));
  EXPECT_EQ(testing::read_bytes(path), "%PDF-1.7\nnot a document\n");
}

// Everything an attacker reads from a file: every object as written, each stream decoded.
std::string every_object_decoded(const std::string& path) {
  // Warnings are suppressed so damaged fixtures load quietly. Each object is added as text, with
  // streams contributing their dictionary and then their data.
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processFile(path.c_str());
  std::string out;
  for (auto& object : pdf.getAllObjects()) {
    // Resolved: unparse() of an object read from the file gives only its reference.
    out += (object.isStream() ? object.getDict() : object).unparseResolved() + "\n";
    if (!object.isStream()) continue;
    try {
      // qpdf_dl_all asks qpdf to undo every filter it can, lossy image filters included.
      auto data = object.getStreamData(qpdf_dl_all);
      out.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
      // If decoding throws, the raw bytes are added instead, so no stream is left out of the
      // search.
      auto data = object.getRawStreamData();
      out.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
  }
  return out;
}

class ActiveContentTest : public SanitizeTest {
 protected:
  // Writes the active-content fixture to active.pdf in dir. The report test later sanitizes that
  // same path a second time.
  std::string active() {
    auto path = (dir / "active.pdf").string();
    testing::write_active_content_pdf(path);
    return path;
  }
};

// One flag for each kind that ACTIVE_SECRETS is tagged with. Annotations are always passed as
// false in these cases.
struct KindCase {
  const char* name;
  bool metadata, attachments, javascript;
};

class SanitizeKindTest : public ActiveContentTest,
                         public ::testing::WithParamInterface<KindCase> {};

// Each option takes its kind from every place the document keeps it, and nothing of the others.
TEST_P(SanitizeKindTest, RemovesItsKindEverywhereAndOnlyIt) {
  const auto& c = GetParam();
  const auto path = active();
  // Each secret word must be present before sanitizing, or its absence afterwards would prove
  // nothing.
  const std::string before = every_object_decoded(path);
  for (const auto& secret : testing::ACTIVE_SECRETS) {
    ASSERT_NE(before.find(secret.word), std::string::npos) << secret.word << " in " << secret.where;
  }

  sanitize_pdf(path, {c.metadata, c.attachments, c.javascript, false});

  EXPECT_TRUE(testing::passes_qpdf_check(path));
  const std::string after = every_object_decoded(path);
  for (const auto& secret : testing::ACTIVE_SECRETS) {
    // A word must be gone exactly when its kind was selected and present otherwise, so a removal
    // that reaches into another kind fails too.
    const bool removed = (secret.kind == testing::ActiveKind::metadata && c.metadata) ||
                         (secret.kind == testing::ActiveKind::attachment && c.attachments) ||
                         (secret.kind == testing::ActiveKind::script && c.javascript);
    EXPECT_EQ(after.find(secret.word) == std::string::npos, removed) << secret.where;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SanitizeKindTest,
                         ::testing::Values(KindCase{"window_defaults", true, true, true},
                                           KindCase{"metadata", true, false, false},
                                           KindCase{"attachments", false, true, false},
                                           KindCase{"scripts", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The default sanitize keeps all three links on page 0 with their rectangles, and strips every
// /AA.
TEST_F(ActiveContentTest, VisibleAnnotationsKeepTheirPlaceAndTargetWithoutScripts) {
  const auto path = active();
  sanitize_pdf(path);

  auto pdf = load_pdf(path);
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  const auto page2 = pages[1].getObjectHandle().getObjGen();
  auto links = pages[0].getAnnotations("/Link");
  ASSERT_EQ(links.size(), 3u);
  for (auto& link : links) {
    EXPECT_TRUE(link.getObjectHandle().getKey("/Rect").isRectangle());
    EXPECT_FALSE(link.getObjectHandle().hasKey("/AA"));
  }
  // The script that led to the GoTo is gone; the GoTo is the link's action now.
  auto jump = links[0].getObjectHandle().getKey("/A");
  EXPECT_TRUE(jump.getKey("/S").isNameAndEquals("/GoTo"));
  EXPECT_EQ(jump.getKey("/D").getArrayItem(0).getObjGen(), page2);
  // The URI action keeps its address and loses the chain of actions after it.
  auto uri = links[1].getObjectHandle().getKey("/A");
  EXPECT_TRUE(uri.getKey("/S").isNameAndEquals("/URI"));
  EXPECT_EQ(uri.getKey("/URI").getUTF8Value(), testing::ACTIVE_URI);
  EXPECT_FALSE(uri.hasKey("/Next"));
  // The third link uses /Dest instead of an action, and it keeps pointing at the second page.
  EXPECT_EQ(links[2].getObjectHandle().getKey("/Dest").getArrayItem(0).getObjGen(), page2);

  // Widgets and the square annotation stay. The file-attachment annotation goes with the
  // attachments.
  EXPECT_EQ(pages[0].getAnnotations("/Widget").size(), 3u);
  EXPECT_EQ(pages[0].getAnnotations("/Square").size(), 1u);
  EXPECT_TRUE(pages[0].getAnnotations("/FileAttachment").empty());
  EXPECT_TRUE(pages[0].getAnnotations("/Popup").empty())
      << "the attachment's pop-up leaves with it";
  // The form keeps its three fields and loses its XFA part.
  auto form = pdf->getRoot().getKey("/AcroForm");
  EXPECT_EQ(form.getKey("/Fields").getArrayNItems(), 3);
  EXPECT_FALSE(form.hasKey("/XFA"));

  // The outline's last item keeps a GoTo without the actions after it, and the first item's action
  // is dropped entirely.
  auto outline = pdf->getRoot().getKey("/Outlines");
  auto second = outline.getKey("/Last").getKey("/A");
  EXPECT_TRUE(second.getKey("/S").isNameAndEquals("/GoTo"));
  EXPECT_FALSE(second.hasKey("/Next"));
  EXPECT_FALSE(outline.getKey("/First").hasKey("/A"));
  EXPECT_TRUE(testing::page_text(path, 0).starts_with(testing::ACTIVE_PAGE_TEXT));
}

// The newer places of scripts: a 3D artwork's start-up script goes and the artwork stays, a link
// that commanded an embedded player or led to a "javascript:" address loses that action and
// keeps what followed it, and the player keeps its content without its start-up scripts.
TEST_F(ActiveContentTest, ThreeDPlayerAndScriptAddressesLoseOnlyTheirScripts) {
  const auto path = active();
  sanitize_pdf(path);

  auto pdf = load_pdf(path);
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  // The first page's object, which the second link on page 2 must still target.
  const auto page1 = pages[0].getObjectHandle().getObjGen();
  auto models = pages[1].getAnnotations("/3D");
  ASSERT_EQ(models.size(), 1u);
  auto artwork = models[0].getObjectHandle().getKey("/3DD");
  ASSERT_TRUE(artwork.isStream());
  EXPECT_FALSE(artwork.getDict().hasKey("/OnInstantiate"));
  EXPECT_EQ(artwork.getDict().getKey("/Subtype").getName(), "/U3D");
  auto players = pages[1].getAnnotations("/RichMedia");
  ASSERT_EQ(players.size(), 1u);
  auto activation = players[0].getObjectHandle().getKey("/RichMediaSettings").getKey("/Activation");
  EXPECT_TRUE(activation.getKey("/Condition").isNameAndEquals("/PO"));
  EXPECT_FALSE(activation.hasKey("/Scripts"));

  auto links = pages[1].getAnnotations("/Link");
  ASSERT_EQ(links.size(), 3u);
  EXPECT_FALSE(links[0].getObjectHandle().hasKey("/A")) << "the player's command";
  auto jump = links[1].getObjectHandle().getKey("/A");
  EXPECT_TRUE(jump.getKey("/S").isNameAndEquals("/GoTo"));
  EXPECT_EQ(jump.getKey("/D").getArrayItem(0).getObjGen(), page1);
  EXPECT_FALSE(links[2].getObjectHandle().hasKey("/A")) << "the spaced, mixed-case address";
  // After a default sanitize, the default check finds nothing left.
  EXPECT_NO_THROW(verify_sanitized(path));
}

// The check that sanitizing runs on the file it wrote, before the file replaces the document,
// finds each kind wherever the document keeps it, and only the kinds asked about.
TEST_F(ActiveContentTest, CheckOfTheWrittenFileNamesWhatIsLeft) {
  // The fixture is checked before any sanitizing. Each set of kinds must throw SecurityError, with
  // a message naming exactly those kinds in the order metadata, attached files, scripts,
  // annotations.
  const auto path = active();
  const struct {
    bool metadata, attachments, javascript, annotations;
    const char* message;
  } cases[] = {
      {true, true, true, true,
       "The document still holds metadata, attached files, scripts and annotations."},
      {true, false, false, false, "The document still holds metadata."},
      {false, true, false, false, "The document still holds attached files."},
      {false, false, true, false, "The document still holds scripts."},
      {false, false, false, true, "The document still holds annotations."},
  };
  for (const auto& c : cases) {
    try {
      verify_sanitized(path, {c.metadata, c.attachments, c.javascript, c.annotations});
      ADD_FAILURE() << "nothing found for " << c.message;
    } catch (const SecurityError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // With no kind asked about there is nothing to look for, so the check passes even on the
  // unsanitized file.
  EXPECT_NO_THROW(verify_sanitized(path, {false, false, false, false}));

  // Each kind alone: once sanitized for it, the check finds nothing of it, and the others stay.
  for (const auto& c : cases) {
    // The flags add up as 0 or 1 each, which skips the all-kinds case.
    if (c.metadata + c.attachments + c.javascript + c.annotations != 1) continue;
    // one_kind.pdf is rewritten from the fixture on each pass, so every case starts from the full
    // file.
    const auto copy = (dir / "one_kind.pdf").string();
    testing::write_active_content_pdf(copy);
    sanitize_pdf(copy, {c.metadata, c.attachments, c.javascript, c.annotations});
    EXPECT_NO_THROW(
        verify_sanitized(copy, {c.metadata, c.attachments, c.javascript, c.annotations}));
    // The other kinds are still in the copy, so a check for all four must still throw.
    EXPECT_ANY_THROW(verify_sanitized(copy, {true, true, true, true})) << c.message;
  }
}

// A damaged file whose trailer holds the catalog in place and has no /Size: its catalog's own
// entries go like any other's, and the linearised rewrite is a sound file.
TEST_F(SanitizeTest, FileWhoseTrailerHoldsTheCatalogIsSanitizedSoundly) {
  // Replaces the catalog text written directly in the trailer with one that also holds an
  // /OpenAction script.
  const auto path = (dir / "scripted.pdf").string();
  std::string bytes = testing::direct_root_without_size_pdf();
  const std::string catalog = "<< /Type /Catalog /Pages 1 0 R >>";
  bytes.replace(bytes.find(catalog), catalog.size(),
                "<< /Type /Catalog /Pages 1 0 R /OpenAction << /S /JavaScript /JS "
                "(CatalogInPlaceSecret) >> >>");
  testing::write_bytes(path, bytes);
  // Confirms that the catalog is a direct object before sanitizing.
  ASSERT_FALSE(load_pdf(path)->getTrailer().getKey("/Root").isIndirect());

  const auto report = sanitize_pdf(path);

  EXPECT_EQ(report.scripts, 1);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  auto pdf = load_pdf(path);
  EXPECT_TRUE(pdf->isLinearized());
  // The rewrite makes /Root an indirect reference.
  EXPECT_TRUE(pdf->getTrailer().getKey("/Root").isIndirect());
  EXPECT_FALSE(pdf->getRoot().hasKey("/OpenAction"));
  EXPECT_EQ(every_object_decoded(path).find("CatalogInPlaceSecret"), std::string::npos);
  EXPECT_EQ(testing::page_text(path, 0), "Sizeless");
}

// What the status line and the result box say is what was there.
TEST_F(ActiveContentTest, ReportNamesWhatWasRemovedAndNothingElse) {
  // metadata and xfa are flags. attachments and scripts are counts compared with the fixture's
  // constants.
  const auto report = sanitize_pdf(active());
  EXPECT_TRUE(report.metadata);
  EXPECT_EQ(report.attachments, testing::ACTIVE_ATTACHMENTS);
  EXPECT_EQ(report.scripts, testing::ACTIVE_SCRIPTS);
  EXPECT_TRUE(report.xfa);
  EXPECT_EQ(report.automatic_actions, 0);
  // summary() names each non-empty part, separated by commas, with "and" before the last.
  EXPECT_EQ(report.summary(),
            "document metadata, 4 attached files, 19 scripts or launch actions and an XFA form");

  // Sanitized again, nothing is left to name.
  auto path = (dir / "active.pdf").string();
  EXPECT_TRUE(sanitize_pdf(path).empty());

  auto plain = (dir / "plain.pdf").string();
  testing::write_pdf(plain, {testing::text_page("Plain")});
  const auto none = sanitize_pdf(plain);
  // When nothing was removed, empty() holds and summary() gives an empty string.
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.summary(), "");
}

}  // namespace
}  // namespace paperwren
