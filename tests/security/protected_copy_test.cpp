#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

std::unique_ptr<QPDF> open_with(const fs::path& path, const std::string& password) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str(), password.c_str());
  return pdf;
}

bool opens_with(const fs::path& path, const std::string& password) {
  try {
    open_with(path, password);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

class ProtectedCopyTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  fs::path work = dir / "work.pdf";
  fs::path copy = dir / "protected.pdf";

  void SetUp() override { testing::write_rich_pdf(work, 2); }
};

TEST_F(ProtectedCopyTest, CopyNeedsThePasswordAndCarriesThePermissions) {
  const std::string before = testing::read_bytes(work);
  encrypt_copy(work.string(), copy.string(), "s3cret");

  EXPECT_FALSE(opens_with(copy, ""));
  EXPECT_FALSE(opens_with(copy, "wrong"));
  auto pdf = open_with(copy, "s3cret");
  int R = 0, P = 0, V = 0;
  QPDF::encryption_method_e streams, strings, files;
  ASSERT_TRUE(pdf->isEncrypted(R, P, V, streams, strings, files));
  EXPECT_EQ(R, 6);
  EXPECT_EQ(streams, QPDF::e_aesv3);
  EXPECT_EQ(strings, QPDF::e_aesv3);
  auto bit = [&](int n) { return (static_cast<unsigned>(P) >> (n - 1)) & 1u; };
  for (int allowed : {3, 6, 9, 10, 12}) EXPECT_EQ(bit(allowed), 1u) << "bit " << allowed;
  for (int refused : {4, 5, 11}) EXPECT_EQ(bit(refused), 0u) << "bit " << refused;
  // Without an owner password the user password is the owner password.
  EXPECT_TRUE(pdf->ownerPasswordMatched());
  EXPECT_FALSE(pdf->isLinearized());

  // The metadata is encrypted: its plain XMP appears nowhere in the file.
  const std::string bytes = testing::read_bytes(copy);
  EXPECT_EQ(bytes.find("xmpmeta"), std::string::npos);
  EXPECT_EQ(bytes.find("Secret title"), std::string::npos);
  EXPECT_NE(bytes.find("/ObjStm"), std::string::npos);
  EXPECT_TRUE(testing::passes_qpdf_check(copy, "s3cret"));

  // The renderer refuses the copy, and the document decrypted with the password is intact.
  EXPECT_THROW(RenderDocument(copy.string()), RenderError);
  const fs::path decrypted = dir / "decrypted.pdf";
  {
    QPDFWriter writer(*pdf, decrypted.c_str());
    writer.setPreserveEncryption(false);
    writer.write();
  }
  EXPECT_EQ(RenderDocument(decrypted.string()).render(1, 0.5),
            RenderDocument(work.string()).render(1, 0.5));

  EXPECT_EQ(testing::read_bytes(work), before);
}

TEST_F(ProtectedCopyTest, OwnerPasswordIsSeparateWhenGiven) {
  encrypt_copy(work.string(), copy.string(), "user", "owner");
  EXPECT_FALSE(open_with(copy, "user")->ownerPasswordMatched());
  EXPECT_TRUE(open_with(copy, "owner")->ownerPasswordMatched());
}

TEST_F(ProtectedCopyTest, EmptyOwnerPasswordFallsBackToTheUserPassword) {
  // An empty owner password would otherwise open the copy without any password.
  encrypt_copy(work.string(), copy.string(), "user", "");
  EXPECT_FALSE(opens_with(copy, ""));
  EXPECT_TRUE(open_with(copy, "user")->ownerPasswordMatched());
}

TEST_F(ProtectedCopyTest, EmptyPasswordIsRefusedAndWritesNothing) {
  for (const auto& owner : {std::optional<std::string>{}, std::optional<std::string>{"owner"}}) {
    try {
      encrypt_copy(work.string(), copy.string(), "", owner);
      FAIL() << "an empty password was accepted";
    } catch (const SecurityError& e) {
      EXPECT_STREQ(e.what(), "A password is required.");
    }
  }
  EXPECT_EQ(testing::list_dir(dir.path()), std::vector<fs::path>{work});
}

TEST_F(ProtectedCopyTest, TwoCopiesAreIndependentAndAnOldCopyIsReplaced) {
  const fs::path second = dir / "second.pdf";
  testing::write_bytes(copy, "an older file");
  encrypt_copy(work.string(), copy.string(), "first");
  encrypt_copy(work.string(), second.string(), "second");
  EXPECT_TRUE(opens_with(copy, "first"));
  EXPECT_FALSE(opens_with(copy, "second"));
  EXPECT_TRUE(opens_with(second, "second"));
  EXPECT_FALSE(opens_with(second, "first"));
  EXPECT_FALSE(open_with(work, "")->isEncrypted());
}

TEST_F(ProtectedCopyTest, FailedWriteLeavesNoPartialFile) {
  // A directory in the target's place makes the final rename fail.
  fs::create_directory(copy);
  EXPECT_ANY_THROW(encrypt_copy(work.string(), copy.string(), "pw"));
  EXPECT_TRUE(fs::is_directory(copy));
  EXPECT_EQ(testing::list_dir(dir.path()), (std::vector<fs::path>{copy, work}));

  // An unreadable source: nothing is left behind either.
  const fs::path target = dir / "other.pdf";
  EXPECT_ANY_THROW(encrypt_copy((dir / "missing.pdf").string(), target.string(), "pw"));
  EXPECT_EQ(testing::list_dir(dir.path()), (std::vector<fs::path>{copy, work}));
}

TEST_F(ProtectedCopyTest, CopyTakesTheModeOfTheFileItReplacesOrOfANewFile) {
  const mode_t previous = ::umask(027);
  encrypt_copy(work.string(), copy.string(), "pw");
  const fs::path existing = dir / "existing.pdf";
  testing::write_bytes(existing, "an older file");
  ::chmod(existing.c_str(), 0644);
  encrypt_copy(work.string(), existing.string(), "pw");
  ::umask(previous);
  auto mode = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(copy), 0640u);
  EXPECT_EQ(mode(existing), 0644u);
  EXPECT_TRUE(opens_with(existing, "pw"));
}

// A small damaged file that the open accepts: its trailer holds the catalog in place and has no
// /Size. Whether protected as it is or after the open rewrote it, the copy is a sound file that
// opens only with its password and is AES-256 encrypted; the work copy the open wrote is sound.
TEST_F(ProtectedCopyTest, DamagedTrailerGivesASoundProtectedCopy) {
  for (const bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "opened first" : "as it is");
    testing::write_bytes(work, testing::direct_root_without_size_pdf());
    if (opened) {
      PDFBackend backend;
      EXPECT_EQ(backend.open(work.string()), 1);
      EXPECT_TRUE(testing::passes_qpdf_check(work));
      auto reread = load_pdf(work.string());
      EXPECT_FALSE(reread->anyWarnings());
      EXPECT_TRUE(reread->getTrailer().getKey("/Size").isInteger());
      EXPECT_TRUE(reread->getTrailer().getKey("/Root").isIndirect());
    }
    encrypt_copy(work.string(), copy.string(), "s3cret");
    EXPECT_TRUE(testing::passes_qpdf_check(copy, "s3cret"));
    EXPECT_FALSE(opens_with(copy, ""));
    auto pdf = open_with(copy, "s3cret");
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e streams, strings, files;
    ASSERT_TRUE(pdf->isEncrypted(R, P, V, streams, strings, files));
    EXPECT_EQ(R, 6);
    EXPECT_EQ(streams, QPDF::e_aesv3);
    EXPECT_EQ(pdf->getAllPages().size(), 1u);
  }
}

// The check every protected copy passes before it replaces anything, on copies that fail it:
// each refusal is one plain sentence.
TEST_F(ProtectedCopyTest, CopiesThatAreNotProtectedFailTheCheck) {
  const fs::path damaged = dir / "damaged.pdf";
  testing::write_bytes(damaged, testing::direct_root_without_size_pdf());
  const auto write = [&](const fs::path& from, const fs::path& to, auto&& encrypt) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(from.c_str());
    QPDFWriter writer(pdf, to.c_str());
    encrypt(writer);
    writer.write();
  };
  const fs::path plain = dir / "plain.pdf";
  write(work, plain, [](QPDFWriter&) {});
  const fs::path aes128 = dir / "aes128.pdf";
  write(work, aes128, [](QPDFWriter& w) {
    w.setR4EncryptionParametersInsecure("pw", "pw", true, true, true, true, true, true,
                                        qpdf_r3p_full, true, true);
  });
  // As the library writes a copy of that damaged file when it is left to itself.
  const fs::path broken = dir / "broken.pdf";
  write(damaged, broken, [](QPDFWriter& w) {
    w.setR6EncryptionParameters("pw", "pw", true, false, false, true, true, false, qpdf_r3p_full,
                                true);
  });
  const struct {
    const char* name;
    fs::path file;
    const char* pages;
    const char* message;
  } cases[] = {
      {"not encrypted", plain, "2", COPY_OPENS_WITHOUT_PASSWORD},
      {"AES-128", aes128, "2", COPY_NOT_AES256},
      {"damaged trailer", broken, "1", COPY_UNSOUND},
      {"not a PDF", work.string() + ".missing", "2", COPY_UNSOUND},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      verify_protected_copy(c.file.string(), "pw", c.pages);
      ADD_FAILURE() << "accepted";
    } catch (const SecurityError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  encrypt_copy(work.string(), copy.string(), "pw");
  EXPECT_NO_THROW(verify_protected_copy(copy.string(), "pw", "2"));
  try {
    verify_protected_copy(copy.string(), "pw", "3");
    ADD_FAILURE() << "a copy with a page too few was accepted";
  } catch (const SecurityError& e) {
    EXPECT_STREQ(e.what(), COPY_UNSOUND);
  }
}

// Through a chain of links the protected copy replaces the file at the end of it, beside that
// file, and every link stays a link.
TEST_F(ProtectedCopyTest, CopyThroughLinksReplacesTheLinkedFile) {
  const auto real_folder = dir / "real";
  fs::create_directories(real_folder);
  const auto real = real_folder / "copy.pdf";
  testing::write_bytes(real, "%PDF-an older copy");
  fs::create_symlink(real, dir / "second.pdf");
  fs::create_symlink("second.pdf", dir / "chosen.pdf");

  encrypt_copy(work.string(), (dir / "chosen.pdf").string(), "s3cret");

  EXPECT_TRUE(fs::is_symlink(dir / "chosen.pdf"));
  EXPECT_TRUE(fs::is_symlink(dir / "second.pdf"));
  EXPECT_TRUE(opens_with(real, "s3cret"));
  EXPECT_FALSE(opens_with(real, ""));
  EXPECT_TRUE(testing::passes_qpdf_check(real, "s3cret"));
  for (const auto& folder : {dir.path(), real_folder}) {
    for (const auto& p : testing::list_dir(folder)) {
      EXPECT_FALSE(p.filename().string().starts_with(".paperwren_")) << p;
    }
  }
}

}  // namespace
}  // namespace paperwren
