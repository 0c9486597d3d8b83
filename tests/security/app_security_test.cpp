#include "security/app_security.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using testing::Box;

std::string refusal(const std::function<void()>& check) {
  try {
    check();
  } catch (const AppSecurityError& e) {
    return e.what();
  }
  return "";
}

class ValidationTest : public ::testing::Test {
 protected:
  testing::TempDir dir;

  std::string file_with(const std::string& name, const std::string& bytes) {
    auto path = (dir / name).string();
    testing::write_bytes(path, bytes);
    return path;
  }
};

struct CandidateCase {
  const char* name;
  friend void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }
  std::string bytes;
  std::string message;  // empty: accepted
};

class CandidateTest : public ValidationTest, public ::testing::WithParamInterface<CandidateCase> {};

TEST_P(CandidateTest, ChecksSizeAndHeader) {
  const auto& c = GetParam();
  auto path = file_with("candidate.pdf", c.bytes);
  EXPECT_EQ(refusal([&] { validate_pdf_candidate(path); }), c.message);
}

const std::string kHeader = "The selected file does not contain a valid PDF header.";

INSTANTIATE_TEST_SUITE_P(
    Files, CandidateTest,
    ::testing::Values(
        CandidateCase{"Empty", "", "The file is empty or invalid."},
        CandidateCase{"FourBytes", "%PDF", "The file is empty or invalid."},
        CandidateCase{"FiveByteHeader", "%PDF-", ""},
        CandidateCase{"NoHeader", std::string(2000, 'x'), kHeader},
        CandidateCase{"HeaderAt100", std::string(100, 'x') + "%PDF-1.7" + std::string(50, 'x'), ""},
        CandidateCase{"HeaderEndsAtLastByte",
                      std::string(1019, ' ') + "%PDF-" + std::string(10, ' '), ""},
        CandidateCase{"HeaderPastWindow", std::string(1020, ' ') + "%PDF-" + std::string(10, ' '),
                      kHeader}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidationTest, MissingFileAndDirectoryDoNotExist) {
  EXPECT_EQ(refusal([&] { validate_pdf_candidate((dir / "nothing.pdf").string()); }),
            "The selected file does not exist.");
  EXPECT_EQ(refusal([&] { validate_pdf_candidate(dir.path().string()); }),
            "The selected file does not exist.");
}

TEST_F(ValidationTest, SizeLimitIsInclusiveAndComesBeforeTheHeader) {
  // Sparse files: the size comes from the file system, the content is never read past 1 KiB.
  auto at_limit = file_with("limit.pdf", "%PDF-1.7");
  fs::resize_file(at_limit, MAX_FILE_BYTES);
  EXPECT_TRUE(validate_pdf_candidate(at_limit));

  auto over = file_with("over.pdf", "no header here");
  fs::resize_file(over, MAX_FILE_BYTES + 1);
  EXPECT_EQ(refusal([&] { validate_pdf_candidate(over); }),
            "This PDF exceeds Paperwren's 500 MB safety limit.");
}

TEST_F(ValidationTest, UnreadableFileIsNotTranslated) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  auto path = file_with("locked.pdf", "%PDF-1.7 locked");
  ::chmod(path.c_str(), 0);
  EXPECT_THROW(validate_pdf_candidate(path), FileError);
}

struct LimitsCase {
  const char* name;
  friend void PrintTo(const LimitsCase& c, std::ostream* os) { *os << c.name; }
  std::vector<Box> pages;
  std::string message;
};

class LimitsTest : public ValidationTest, public ::testing::WithParamInterface<LimitsCase> {};

TEST_P(LimitsTest, ChecksEveryPage) {
  const auto& c = GetParam();
  std::vector<testing::PageSpec> pages;
  for (const auto& box : c.pages) {
    testing::PageSpec p;
    p.media = box;
    pages.push_back(p);
  }
  auto path = dir / "limits.pdf";
  testing::write_pdf(path, pages);
  PDFBackend backend;
  backend.open(path.string());
  EXPECT_EQ(refusal([&] { validate_document_limits(backend); }), c.message);
}

const Box kLetter{0, 0, 612, 792};
const std::string kPage1 = "Page 1 has unsafe or invalid dimensions.";

INSTANTIATE_TEST_SUITE_P(
    Documents, LimitsTest,
    ::testing::Values(
        LimitsCase{"Letter", {kLetter}, ""}, LimitsCase{"LargestPage", {{0, 0, 20000, 20000}}, ""},
        LimitsCase{"TooWide", {{0, 0, 20000.5, 792}}, kPage1},
        LimitsCase{"TooTall", {{0, 0, 612, 20001}}, kPage1},
        LimitsCase{"ZeroWidth", {{0, 0, 0, 792}}, kPage1},
        // Swapped corners make the same rectangle, which is checked at its normalised size.
        LimitsCase{"Reversed", {{612, 792, 0, 0}}, ""},
        LimitsCase{"ReversedTooWide", {{20000.5, 0, 0, 792}}, kPage1},
        LimitsCase{"ReversedEmpty", {{612, 792, 612, 0}}, kPage1},
        LimitsCase{"FirstBadPageNamed",
                   {kLetter, kLetter, {0, 0, 0, 10}, kLetter, kLetter, kLetter, {0, 0, 30000, 10}},
                   "Page 3 has unsafe or invalid dimensions."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidationTest, PageCountLimit) {
  auto at = dir / "5000.pdf";
  testing::write_blank_pdf(at, MAX_PAGES, {0, 0, 100, 100});
  PDFBackend backend;
  backend.open(at.string());
  EXPECT_TRUE(validate_document_limits(backend));

  auto over = dir / "5001.pdf";
  testing::write_blank_pdf(over, MAX_PAGES + 1, {0, 0, 100, 100});
  backend.open(over.string());
  EXPECT_EQ(refusal([&] { validate_document_limits(backend); }),
            "The PDF has 5001 pages; the safety limit is 5000.");
}

TEST_F(ValidationTest, CountIsRefusedBeforeAnyPageSize) {
  auto over = dir / "5001_flat.pdf";
  testing::write_blank_pdf(over, MAX_PAGES + 1, {0, 0, 0, 0});
  PDFBackend backend;
  backend.open(over.string());
  EXPECT_EQ(refusal([&] { validate_document_limits(backend); }),
            "The PDF has 5001 pages; the safety limit is 5000.");
}

TEST_F(ValidationTest, PageWithoutMediaBoxIsNamed) {
  testing::PageSpec no_box;
  no_box.inherit_media_box = true;  // and the page tree's root has none either
  auto path = dir / "no_box.pdf";
  testing::write_pdf(path, {testing::PageSpec{}, no_box});
  PDFBackend backend;
  backend.open(path.string());
  EXPECT_EQ(refusal([&] { validate_document_limits(backend); }),
            "Page 2 has unsafe or invalid dimensions.");
}

TEST_F(ValidationTest, PrivacyTextHasTwoParagraphs) {
  const auto text = privacy_text();
  EXPECT_TRUE(
      text.starts_with("Your documents stay on your computer.\n\nPaperwren does not upload"));
  EXPECT_TRUE(text.ends_with("automatically open document links or attachments."));
}

TEST_F(ValidationTest, Sha256OfKnownContent) {
  EXPECT_EQ(sha256_file(file_with("abc.txt", "abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Larger than one read block.
  auto big = file_with("big.bin", std::string(1048576 + 3, 'a'));
  EXPECT_EQ(sha256_file(big).size(), 64u);
  EXPECT_NE(sha256_file(big), sha256_file(file_with("big2.bin", std::string(1048576 + 2, 'a'))));
}

class SessionTest : public ::testing::Test {
 protected:
  testing::ScopedTmpdir tmp;
  testing::TempDir elsewhere;

  static void age(const fs::path& path, std::chrono::minutes by) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
  }
};

TEST_F(SessionTest, SessionDirectoryIsPrivateAndRemovedOnCleanup) {
  auto dir = create_private_session_dir();
  EXPECT_EQ(fs::path(dir).parent_path(), tmp.path());
  EXPECT_TRUE(fs::path(dir).filename().string().starts_with(SESSION_PREFIX));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  testing::write_bytes(fs::path(dir) / "inner.pdf", "x");
  cleanup_session_dir(dir);
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(SessionTest, CleanupRemovesOnlySessionDirectories) {
  auto plain = tmp.path() / "Orvik_Paperwren_file";
  testing::write_bytes(plain, "keep");
  auto foreign = tmp.path() / "someone_else";
  fs::create_directory(foreign);
  auto lower = tmp.path() / "orvik_paperwren_lower";
  fs::create_directory(lower);
  for (const std::string& path : {std::string(), (tmp.path() / "missing").string(), plain.string(),
                                  foreign.string(), lower.string()}) {
    cleanup_session_dir(path);
  }
  EXPECT_TRUE(fs::exists(plain));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(lower));
}

TEST_F(SessionTest, StaleSessionsAreRemovedByAge) {
  auto stale = tmp.path() / "Orvik_Paperwren_stale";
  auto fresh = tmp.path() / "Orvik_Paperwren_fresh";
  auto file = tmp.path() / "Orvik_Paperwren_file";
  fs::create_directory(stale);
  fs::create_directory(fresh);
  testing::write_bytes(stale / "document_00.pdf", "x");
  testing::write_bytes(file, "x");
  age(stale, std::chrono::hours(24) + std::chrono::minutes(1));
  age(fresh, std::chrono::hours(23));
  age(file, std::chrono::hours(48));

  cleanup_stale_sessions();
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(SessionTest, RunningSessionIsNeverRemovedHoweverOld) {
  auto mine = create_private_session_dir();
  age(mine, std::chrono::hours(100));
  cleanup_stale_sessions();
  EXPECT_TRUE(fs::exists(mine));
  cleanup_session_dir(mine);
  EXPECT_FALSE(fs::exists(mine));
}

// Another instance of the program: a child process that makes its session directory, fills it
// like a session with an undo snapshot, reports the path and waits to be ended.
class SessionOwner {
 public:
  SessionOwner() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      try {
        const std::string dir = create_private_session_dir();
        testing::write_bytes(fs::path(dir) / "document_0123456789abcdef.pdf", "%PDF-secret");
        testing::write_bytes(fs::path(dir) / ("undo_001_" + std::to_string(::getpid()) + ".pdf"),
                             "%PDF-unredacted");
        fs::create_directories(fs::path(dir) / "nested" / "deeper");
        testing::write_bytes(fs::path(dir) / "nested" / "deeper" / "part.pdf", "%PDF-part");
        const std::string line = dir + "\n";
        if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(2);
      } catch (...) {
        ::_exit(1);
      }
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') dir_ += c;
    ::close(fds[0]);
  }
  ~SessionOwner() {
    if (pid_ > 0) end(SIGKILL);
  }
  const std::string& dir() const { return dir_; }

  // Sends `signal_number` and returns the signal that ended the child (0 if it exited).
  int end(int signal_number) {
    ::kill(pid_, signal_number);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

TEST_F(SessionTest, KilledSessionIsRemovedAtTheNextStartWhateverItsAge) {
  SessionOwner killed;
  ASSERT_FALSE(killed.dir().empty());
  ASSERT_EQ(killed.end(SIGKILL), SIGKILL);
  ASSERT_TRUE(fs::exists(fs::path(killed.dir()) / "document_0123456789abcdef.pdf"));

  cleanup_stale_sessions();
  EXPECT_FALSE(fs::exists(killed.dir()));
}

TEST_F(SessionTest, LiveInstancesYoungSessionIsKept) {
  SessionOwner live;
  ASSERT_FALSE(live.dir().empty());
  cleanup_stale_sessions();
  EXPECT_TRUE(fs::exists(fs::path(live.dir()) / "document_0123456789abcdef.pdf"));
  live.end(SIGKILL);
  cleanup_stale_sessions();
  EXPECT_FALSE(fs::exists(live.dir()));
}

// A directory without a lock file may belong to an instance that is still starting.
TEST_F(SessionTest, YoungSessionWithoutLockFileIsKept) {
  auto young = tmp.path() / "Orvik_Paperwren_young";
  fs::create_directory(young);
  age(young, std::chrono::hours(1));
  cleanup_stale_sessions();
  EXPECT_TRUE(fs::exists(young));
}

// A logout, a closed terminal and Ctrl+C end the program with these signals.
TEST_F(SessionTest, TerminatingSignalsRemoveTheSessionDirectory) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SessionOwner owner;
    ASSERT_FALSE(owner.dir().empty());
    ASSERT_TRUE(fs::exists(owner.dir()));
    EXPECT_EQ(owner.end(signal_number), signal_number) << "the signal's own ending is kept";
    EXPECT_FALSE(fs::exists(owner.dir())) << strsignal(signal_number);
  }
}

// A forked child inherits the handler but not the directories: its ending leaves them alone.
TEST_F(SessionTest, ChildEndedBySignalLeavesItsParentsSession) {
  auto mine = create_private_session_dir();
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) ::pause();
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_TRUE(fs::exists(mine));
  cleanup_session_dir(mine);
}

TEST_F(SessionTest, StaleSessionWithUndeletableEntryLosesTheRest) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes everything";
  auto stale = tmp.path() / "Orvik_Paperwren_stuck";
  auto locked = stale / "locked";
  fs::create_directories(locked);
  testing::write_bytes(locked / "held.pdf", "x");
  testing::write_bytes(stale / "loose.pdf", "x");
  ::chmod(locked.c_str(), 0500);
  age(stale, std::chrono::hours(30));
  auto next = tmp.path() / "Orvik_Paperwren_next";
  fs::create_directory(next);
  age(next, std::chrono::hours(30));

  cleanup_stale_sessions();
  EXPECT_FALSE(fs::exists(stale / "loose.pdf"));
  EXPECT_TRUE(fs::exists(locked / "held.pdf"));
  EXPECT_FALSE(fs::exists(next));
  ::chmod(locked.c_str(), 0700);
}

TEST_F(SessionTest, WorkCopiesAreRandomPrivateAndWritable) {
  auto session = create_private_session_dir();
  auto source = elsewhere / "user.pdf";
  testing::write_pdf(source, {testing::PageSpec{}});
  ::chmod(source.c_str(), 0444);

  auto first = fs::path(safe_work_copy(source.string(), session));
  auto second = fs::path(safe_work_copy(source.string(), session));
  EXPECT_NE(first, second);
  for (const auto& copy : {first, second}) {
    EXPECT_EQ(copy.parent_path(), fs::path(session));
    const auto name = copy.filename().string();
    ASSERT_EQ(name.size(), std::string("document_0123456789abcdef.pdf").size());
    EXPECT_TRUE(name.starts_with("document_") && name.ends_with(".pdf"));
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 9), 25u);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::read_bytes(copy), testing::read_bytes(source));
  }
  cleanup_session_dir(session);
  EXPECT_FALSE(fs::exists(first));
}

TEST_F(SessionTest, RefusedSourceLeavesNoWorkCopy) {
  auto session = create_private_session_dir();
  auto source = elsewhere / "fake.pdf";
  testing::write_bytes(source, "not a pdf at all");
  EXPECT_THROW(safe_work_copy(source.string(), session), AppSecurityError);
  for (const auto& entry : fs::directory_iterator(session)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("document_"));
  }
  cleanup_session_dir(session);
}

class ExportTest : public ::testing::Test {
 protected:
  testing::TempDir dir;

  std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      auto name = e.path().filename().string();
      if (name.starts_with(".paperwren_save_")) out.push_back(name);
    }
    return out;
  }
};

TEST_F(ExportTest, ReplacesTargetAfterTheValidatorAccepts) {
  auto source = dir / "work.pdf";
  testing::write_bytes(source, "%PDF-new content");
  auto target = dir / "out" / "deeper" / "saved.pdf";
  std::string checked;
  atomic_export(source.string(), target.string(), [&](const std::string& temp) {
    checked = temp;
    EXPECT_EQ(fs::path(temp).parent_path(), target.parent_path());
    EXPECT_TRUE(fs::path(temp).filename().string().starts_with(".paperwren_save_"));
    EXPECT_EQ(testing::read_bytes(temp), "%PDF-new content");
    EXPECT_FALSE(fs::exists(target));
  });
  EXPECT_FALSE(checked.empty());
  EXPECT_EQ(testing::read_bytes(target), "%PDF-new content");
  EXPECT_EQ(testing::read_bytes(source), "%PDF-new content");
  EXPECT_TRUE(leftovers(target.parent_path()).empty());
}

TEST_F(ExportTest, WithoutValidatorOverwritesExistingTarget) {
  auto source = dir / "work.pdf";
  auto target = dir / "saved.pdf";
  testing::write_bytes(source, "%PDF-new");
  testing::write_bytes(target, "%PDF-old and longer");
  atomic_export(source.string(), target.string());
  EXPECT_EQ(testing::read_bytes(target), "%PDF-new");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST_F(ExportTest, RefusalLeavesTargetAndNoTemporaryFile) {
  auto source = dir / "work.pdf";
  auto target = dir / "saved.pdf";
  testing::write_bytes(source, "garbage");
  testing::write_bytes(target, "%PDF-the user's file");
  try {
    atomic_export(source.string(), target.string(),
                  [](const std::string& temp) { validate_pdf_candidate(temp); });
    FAIL() << "the export went through";
  } catch (const AppSecurityError& e) {
    EXPECT_STREQ(e.what(), "The selected file does not contain a valid PDF header.");
  }
  EXPECT_EQ(testing::read_bytes(target), "%PDF-the user's file");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST_F(ExportTest, FailedRenameRemovesTheTemporaryFile) {
  auto source = dir / "work.pdf";
  testing::write_bytes(source, "%PDF-new");
  // A directory in the way: rename(2) cannot replace a non-empty directory with a file.
  auto target = dir / "saved.pdf";
  fs::create_directories(target / "inside");
  EXPECT_THROW(atomic_export(source.string(), target.string()), FileError);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

struct LinkCase {
  const char* name;
  // Links from the saved name to the real file, the first being what the user chose.
  std::vector<std::string> chain;
  bool real_exists;
};

class ExportThroughLinkTest : public ExportTest, public ::testing::WithParamInterface<LinkCase> {};

// Through a link the file it names is written, in its own folder, and the link stays a link.
TEST_P(ExportThroughLinkTest, WritesTheLinkedFileAndKeepsTheLink) {
  const auto& c = GetParam();
  auto source = dir / "work.pdf";
  testing::write_bytes(source, "%PDF-redacted");
  const auto real_folder = dir / "real";
  const auto link_folder = dir / "links";
  fs::create_directories(real_folder);
  fs::create_directories(link_folder);
  const auto real = real_folder / "report.pdf";
  if (c.real_exists) {
    testing::write_bytes(real, "%PDF-unredacted");
    ::chmod(real.c_str(), 0640);
  }
  // Each link names the next relative to its own folder; the last names the real file.
  std::vector<fs::path> links;
  for (const auto& name : c.chain) links.push_back(link_folder / name);
  for (size_t i = 0; i < links.size(); ++i) {
    const fs::path next = i + 1 < links.size() ? fs::path(links[i + 1].filename())
                                               : fs::path("..") / "real" / "report.pdf";
    fs::create_symlink(next, links[i]);
  }

  std::string checked;
  atomic_export(source.string(), links.front().string(),
                [&](const std::string& temp) { checked = temp; });

  EXPECT_EQ(fs::path(checked).parent_path(), real_folder);
  for (const auto& link : links) EXPECT_TRUE(fs::is_symlink(link)) << link;
  EXPECT_EQ(testing::read_bytes(links.front()), "%PDF-redacted");
  EXPECT_EQ(testing::read_bytes(real), "%PDF-redacted");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  if (c.real_exists) {
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its own permissions";
  }
  EXPECT_TRUE(leftovers(real_folder).empty());
  EXPECT_TRUE(leftovers(link_folder).empty());
}

INSTANTIATE_TEST_SUITE_P(Links, ExportThroughLinkTest,
                         ::testing::Values(LinkCase{"link", {"saved.pdf"}, true},
                                           LinkCase{"link_to_link", {"a.pdf", "b.pdf"}, true},
                                           LinkCase{"dangling_link", {"new.pdf"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportTest, LinkLoopFailsAndLeavesTheLinks) {
  auto source = dir / "work.pdf";
  testing::write_bytes(source, "%PDF-new");
  fs::create_symlink("b.pdf", dir / "a.pdf");
  fs::create_symlink("a.pdf", dir / "b.pdf");
  EXPECT_THROW(atomic_export(source.string(), (dir / "a.pdf").string()), FileError);
  EXPECT_TRUE(fs::is_symlink(dir / "a.pdf"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST_F(ExportTest, MissingSourceFailsCleanly) {
  auto target = dir / "saved.pdf";
  testing::write_bytes(target, "%PDF-old");
  EXPECT_ANY_THROW(atomic_export((dir / "missing.pdf").string(), target.string()));
  EXPECT_EQ(testing::read_bytes(target), "%PDF-old");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace paperwren
