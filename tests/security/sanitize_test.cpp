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
#include "tests/fixtures/page_fixtures.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

// The document-level and page-level extras of a file, by the names used in the cases below.
std::set<std::string> extras_of(const std::string& path) {
  auto pdf = load_pdf(path);
  std::set<std::string> out;
  auto root = pdf->getRoot();
  auto info = pdf->getTrailer().getKey("/Info");
  if (info.isDictionary() && !info.getKeys().empty()) out.insert("info");
  if (root.hasKey("/Metadata")) out.insert("metadata");
  auto names = root.getKey("/Names");
  if (names.isDictionary()) {
    if (names.hasKey("/EmbeddedFiles")) out.insert("embedded");
    if (names.hasKey("/JavaScript")) out.insert("javascript");
    if (names.hasKey("/Dests")) out.insert("dests");
  }
  for (const char* key : {"/AF", "/OpenAction", "/AA", "/Outlines", "/AcroForm"}) {
    if (root.hasKey(key)) out.insert(key);
  }
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  bool all_aa = true, any_aa = false, all_annots = true, any_annots = false;
  for (auto& page : pages) {
    const bool aa = page.getObjectHandle().hasKey("/AA");
    const bool annots = page.getObjectHandle().hasKey("/Annots");
    all_aa &= aa, any_aa |= aa, all_annots &= annots, any_annots |= annots;
  }
  if (all_aa) out.insert("page /AA");
  if (any_aa && !all_aa) out.insert("some page /AA");
  if (all_annots) out.insert("page /Annots");
  if (any_annots && !all_annots) out.insert("some page /Annots");
  return out;
}

const std::set<std::string> kEverything = {"info",      "metadata",  "embedded",    "javascript",
                                           "dests",     "/AF",       "/OpenAction", "/AA",
                                           "/Outlines", "/AcroForm", "page /AA",    "page /Annots"};

std::set<std::string> without(std::set<std::string> all, const std::set<std::string>& gone) {
  for (const auto& g : gone) all.erase(g);
  return all;
}

class SanitizeTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;

  std::string rich() {
    auto path = (dir / "work.pdf").string();
    testing::write_rich_pdf(path, 3);
    return path;
  }
};

struct OptionsCase {
  const char* name;
  bool metadata, attachments, javascript, annotations;
  std::set<std::string> removed;
};

class SanitizeOptionsTest : public SanitizeTest,
                            public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(SanitizeOptionsTest, RemovesExactlyTheSelectedEntries) {
  const auto& c = GetParam();
  auto path = rich();
  ASSERT_EQ(extras_of(path), kEverything);

  sanitize_pdf(path, c.metadata, c.attachments, c.javascript, c.annotations);

  EXPECT_EQ(extras_of(path), without(kEverything, c.removed));
  auto pdf = load_pdf(path);
  EXPECT_TRUE(pdf->isLinearized());
  EXPECT_TRUE(pdf->getTrailer().getKey("/Info").isDictionary());
  EXPECT_EQ(QPDFPageDocumentHelper(*pdf).getAllPages().size(), 3u);
  EXPECT_NE(testing::read_bytes(path).find("/ObjStm"), std::string::npos);
  EXPECT_TRUE(testing::passes_qpdf_check(path));
  for (const auto& p : testing::list_dir(tmp.path())) {
    EXPECT_FALSE(p.filename().string().starts_with("paperwren_")) << p;
  }
}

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

TEST_F(SanitizeTest, DefaultsAreTheWindowsOptionsAndKeepWidgetsAndLinks) {
  auto path = rich();
  sanitize_pdf(path);
  auto pdf = load_pdf(path);
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  EXPECT_EQ(pages[0].getAnnotations("/Widget").size(), 1u);
  EXPECT_EQ(pages[0].getAnnotations("/Link").size(), 1u);
  EXPECT_EQ(testing::read_bytes(path).find("attached notes"), std::string::npos);
}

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
  EXPECT_EQ(pdf->getRoot().getKey("/Pages").getKey("/Count").getIntValue(), 3);
  PDFBackend backend;
  EXPECT_EQ(backend.open(path), 3);
  EXPECT_EQ(testing::page_text(path, 2), "Three");
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(SanitizeTest, AFaultyEntrySkipsOnlyItsOwnRemoval) {
  // /Names of the wrong kind, and an /OpenAction that is a plain destination.
  auto path = rich();
  {
    auto pdf = load_pdf(path);
    auto root = pdf->getRoot();
    root.replaceKey("/Names", QPDFObjectHandle::parse("[ /EmbeddedFiles /JavaScript ]"));
    auto dest = QPDFObjectHandle::newArray();
    dest.appendItem(QPDFPageDocumentHelper(*pdf).getAllPages()[1].getObjectHandle());
    dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    root.replaceKey("/OpenAction", dest);
    // The writer keeps the name it is given until it is done.
    const fs::path odd = dir / "odd.pdf";
    QPDFWriter writer(*pdf, odd.c_str());
    writer.write();
  }
  path = (dir / "odd.pdf").string();

  sanitize_pdf(path);

  auto pdf = load_pdf(path);
  auto root = pdf->getRoot();
  EXPECT_TRUE(root.getKey("/Names").isArray());
  for (const char* key : {"/AF", "/OpenAction", "/AA", "/Metadata"}) {
    EXPECT_FALSE(root.hasKey(key)) << key;
  }
  for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    EXPECT_FALSE(page.getObjectHandle().hasKey("/AA"));
  }
  EXPECT_TRUE(testing::passes_qpdf_check(path));
}

TEST_F(SanitizeTest, UnreadableFileIsLeftAsItWas) {
  auto path = (dir / "broken.pdf").string();
  testing::write_bytes(path, "%PDF-1.7\nnot a document\n");
  EXPECT_ANY_THROW(sanitize_pdf(path));
  EXPECT_EQ(testing::read_bytes(path), "%PDF-1.7\nnot a document\n");
}

}  // namespace
}  // namespace paperwren
