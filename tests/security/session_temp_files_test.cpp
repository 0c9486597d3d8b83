// Where the rewrites of a work copy make their temporary files, watched as the file system
// reports them: a kill in the middle of a rewrite must leave nothing outside the session
// directory, which the next start removes.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"
#include "security/app_security.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

// The names of the files created in or moved into one folder (not below it) while it lives.
class CreatedFiles {
 public:
  // The watch is non-blocking, so names() can drain whatever is queued and then stop. IN_MOVED_TO
  // also catches files renamed into the folder. If inotify cannot start, fd_ stays negative and
  // ready() is false.
  explicit CreatedFiles(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~CreatedFiles() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ready() const { return fd_ >= 0; }

  // Reads until read() returns nothing more (EAGAIN under IN_NONBLOCK). names_ keeps names across
  // calls, so each call returns every name seen since construction. Events with len 0 carry no
  // name and are skipped.
  std::vector<std::string> names() {
    // The alignment lets the reinterpret_cast below land on a properly aligned inotify_event
    // header.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names_.emplace_back(event->name);
        // Each record is a header followed by len name bytes, and len already includes the
        // padding, so this steps to the next header.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names_;
  }

 private:
  int fd_;
  std::vector<std::string> names_;
};

class SessionTempFilesTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  // The session directory is made when the fixture is built and removed in TearDown.
  std::string session = create_private_session_dir();
  testing::TempDir elsewhere;

  void TearDown() override { cleanup_session_dir(session); }

  std::string work_copy_of(const std::string& bytes) {
    const auto source = elsewhere / "user.pdf";
    testing::write_bytes(source, bytes);
    return safe_work_copy(source.string(), session);
  }
};

bool starts_with_any(const std::string& name, const std::vector<std::string>& prefixes) {
  for (const auto& prefix : prefixes) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}

TEST_F(SessionTempFilesTest, EveryRewriteOfTheWorkCopyStaysInTheSessionDirectory) {
  const auto source = elsewhere / "rich.pdf";
  testing::write_rich_pdf(source, 3);
  const std::string work = safe_work_copy(source.string(), session);
  const std::string damaged =
      work_copy_of(testing::broken_xref_pdf(testing::XrefDamage::trailer_missing));
  // The watches start only after both work copies exist, so creating those copies is not counted.
  CreatedFiles in_temp(tmp.path());
  CreatedFiles in_session(session);
  ASSERT_TRUE(in_temp.ready() && in_session.ready());

  PDFBackend backend;
  ASSERT_EQ(backend.open(work), 3);
  backend.add_text(0, 50, 50, "edited");
  backend.rotate(1, 90);
  backend.delete_page(2);
  secure_redact_raster(work, 0, {{10, 10, 200, 100}}, 72);
  sanitize_pdf(work);
  PDFBackend repairing;
  EXPECT_GT(repairing.open(damaged), 0);

  EXPECT_EQ(in_temp.names(), std::vector<std::string>{})
      << "a copy of the document outside the session";
  std::set<std::string> kinds;
  for (const auto& name : in_session.names()) {
    // Longer prefixes come first because every "paperwren_secure_" name also starts with
    // "paperwren_". Checked the other way round, every name would count as plain "paperwren_".
    for (const char* prefix : {"paperwren_secure_", "paperwren_sanitize_", "paperwren_"}) {
      if (name.starts_with(prefix)) {
        kinds.insert(prefix);
        break;
      }
    }
  }
  EXPECT_EQ(kinds,
            (std::set<std::string>{"paperwren_", "paperwren_secure_", "paperwren_sanitize_"}));
  // Temporary files seen during the run must all have been removed or renamed away by now.
  for (const auto& p : testing::list_dir(session)) {
    EXPECT_FALSE(starts_with_any(p.filename().string(), {"paperwren_"})) << "left behind: " << p;
  }
}

}  // namespace
}  // namespace paperwren
