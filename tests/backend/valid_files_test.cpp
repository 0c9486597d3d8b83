// Files that every reader opens, shaped as real ones are, through the engine's open and the
// document limits as the window runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "backend/object_numbers.hpp"
#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/app_security.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

struct ValidFile {
  const char* name;
  std::string bytes;
  // A word of the page's text as the file holds it.
  const char* text;
};

void PrintTo(const ValidFile& c, std::ostream* os) { *os << c.name; }

class ValidFileTest : public ::testing::TestWithParam<ValidFile> {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
};

// Each opens, passes the limits, shows its page at Letter size with its text, and takes a mark.
TEST_P(ValidFileTest, OpensShowsItsPageAndTakesMarks) {
  const auto path = (dir / "doc.pdf").string();
  testing::write_bytes(path, GetParam().bytes);
  PDFBackend backend;
  EXPECT_EQ(backend.open(path), 1);
  EXPECT_TRUE(validate_document_limits(backend));
  EXPECT_EQ(backend.page_size(0), (MediaBoxSize{612, 792}));
  const RasterImage image = backend.render(0, 1.0);
  EXPECT_EQ(image.width(), 612);
  EXPECT_EQ(image.height(), 792);
  EXPECT_NE(testing::page_text(path, 0).find(GetParam().text), std::string::npos);

  backend.add_text(0, 72, 400, "Marked");
  const std::string text = testing::page_text(path, 0);
  EXPECT_NE(text.find("Marked"), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ValidFileTest,
    ::testing::Values(ValidFile{"no_media_box", testing::no_media_box_pdf(), "No box"},
                      ValidFile{"trailer_without_root", testing::missing_root_pdf(), "Rootless"},
                      ValidFile{"resources_in_a_stream", testing::stream_resources_pdf(),
                                "Stream resources"},
                      ValidFile{"only_attachments_encrypted",
                                testing::attachments_only_encrypted_pdf(), "Attachments locked"}),
    [](const auto& info) { return std::string(info.param.name); });

// The work copy is plain; the attachment, which needs the password, is left empty rather than
// as noise, and content that needs the password is still refused.
TEST(ValidFileGates, OnlyAttachmentsEncryptedOpensPlainAndContentEncryptedDoesNot) {
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  const auto path = (dir / "locked.pdf").string();
  testing::write_bytes(path, testing::attachments_only_encrypted_pdf());
  PDFBackend backend;
  backend.open(path);
  auto pdf = backend.load();
  EXPECT_FALSE(pdf->isEncrypted());
  bool attachment_seen = false;
  for (auto& obj : pdf->getAllObjects()) {
    if (obj.isStream() && obj.getDict().getKey("/Type").isNameAndEquals("/EmbeddedFile")) {
      attachment_seen = true;
      EXPECT_EQ(obj.getStreamData(qpdf_dl_all)->getSize(), 0u);
    }
  }
  EXPECT_TRUE(attachment_seen);

  std::string content_locked = testing::attachments_only_encrypted_pdf();
  const size_t at = content_locked.find("/StmF /Identity");
  content_locked.replace(at, 15, "/StmF /StdCF   ");
  testing::write_bytes(path, content_locked);
  try {
    backend.open(path);
    FAIL() << "opened";
  } catch (const DocumentError& e) {
    EXPECT_STREQ(e.what(), "The PDF is protected by a password and cannot be opened.");
  }
}

TEST(ValidFileGates, ABoxThatIsThereButEmptyIsStillRefused) {
  testing::TempDir dir;
  const auto path = (dir / "empty_box.pdf").string();
  testing::write_bytes(path, testing::media_box_pdf("0 0 0 0"));
  PDFBackend backend;
  backend.open(path);
  EXPECT_THROW(
      {
        try {
          validate_document_limits(backend);
        } catch (const AppSecurityError& e) {
          EXPECT_STREQ(e.what(), "Page 1 has unsafe or invalid dimensions.");
          throw;
        }
      },
      AppSecurityError);
}

// A file that neither library can make sense of is refused in the engine's own words.
TEST(ValidFileGates, AFileNeitherLibraryReadsIsDamagedInPlainWords) {
  testing::TempDir dir;
  const auto path = (dir / "noise.pdf").string();
  testing::write_bytes(path, "%PDF-1.7\n1 0 obj\n<< /Type /Pages >>\nendobj\ntrailer\n<< >>\n");
  PDFBackend backend;
  try {
    backend.open(path);
    FAIL() << "opened";
  } catch (const DocumentError& e) {
    EXPECT_STREQ(e.what(), "The PDF is damaged and cannot be repaired.");
  }
}

// Three objects with a sound cross-reference table, the catalog numbered 3999999.
std::string sparse_sound_xref_pdf() {
  std::string file =
      "%PDF-1.7\n3999999 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>\nendobj\n";
  char table[160];
  std::snprintf(table, sizeof table,
                "xref\n0 1\n0000000000 65535 f \n2 2\n%010zu 00000 n \n%010zu 00000 n \n"
                "3999999 1\n%010d 00000 n \n",
                file.find("2 0 obj"), file.find("3 0 obj"), 9);
  const size_t start = file.size();
  return file + table + "trailer\n<< /Size 4000000 /Root 3999999 0 R >>\nstartxref\n" +
         std::to_string(start) + "\n%%EOF\n";
}

// A few hundred bytes that name object 4,000,000 in a sound table open as a work copy numbered
// densely, a few kilobytes long, rather than one with a cross-reference entry for every number.
TEST(ValidFileGates, HugeObjectNumbersAreRenumberedDensely) {
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  const auto path = (dir / "sparse.pdf").string();
  testing::write_bytes(path, sparse_sound_xref_pdf());
  PDFBackend backend;
  EXPECT_EQ(backend.open(path), 1);
  EXPECT_TRUE(validate_document_limits(backend));
  EXPECT_LT(std::filesystem::file_size(path), 8192u);
  EXPECT_LT(backend.load()->getObjectCount(), 100u);
  EXPECT_EQ(backend.render(0, 0.5).width(), 306);
}

// Without a table, only the renderer's repair could read it, and that repair takes memory for
// every number up to the highest: numbers beyond what the file's size can hold are refused, in
// every spelling the repair reads as a header, before the repair starts.
TEST(ValidFileGates, HugeObjectNumbersThatOnlyARepairCouldReadAreRefused) {
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  const auto path = (dir / "no_trailer.pdf").string();
  for (const std::string header :
       {"4000000 0 obj", "4000000 0%comment\nobj", "0000000000004000000 0 obj"}) {
    SCOPED_TRACE(header);
    testing::write_bytes(path, testing::sparse_object_number_pdf(4000000, header));
    EXPECT_EQ(highest_object_number(path), 4000000);
    PDFBackend backend;
    try {
      backend.open(path);
      ADD_FAILURE() << "opened";
    } catch (const DocumentError& e) {
      EXPECT_STREQ(e.what(), "The PDF is damaged and cannot be repaired.");
    }
  }
  // The same file with its numbers in reach is repaired.
  testing::write_bytes(path, testing::sparse_object_number_pdf(4));
  PDFBackend backend;
  EXPECT_EQ(backend.open(path), 1);
  EXPECT_EQ(backend.render(0, 0.5).width(), 306);
}

// A header the scan cannot see (after a string holding '%' in a dictionary, which only the repair
// parses as a string) is still refused: the renderer's table is measured before the repaired copy
// is written.
TEST(ValidFileGates, ARepairedTableBeyondTheFileIsRefusedBeforeItIsSaved) {
  testing::ScopedTmpdir tmp;
  testing::TempDir dir;
  const auto path = (dir / "hidden_header.pdf").string();
  const std::string header = "<< /Note (50%) >> 70000 0%hidden\nobj";
  testing::write_bytes(path, testing::sparse_object_number_pdf(70000, header));
  ASSERT_LT(highest_object_number(path), 70000);
  EXPECT_EQ(RenderDocument(path).object_count(), 70001);
  PDFBackend backend;
  try {
    backend.open(path);
    ADD_FAILURE() << "opened";
  } catch (const DocumentError& e) {
    EXPECT_STREQ(e.what(), "The PDF is damaged and cannot be repaired.");
  }
  // Nothing beside the file: no repaired copy was written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
}  // namespace paperwren
