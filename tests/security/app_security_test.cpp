/*
 * Tests the program's security layer. It covers checks on a candidate file's size and PDF header,
 * limits on page count and page dimensions, and private per-run session directories with their
 * stale clean-up and signal handling. It also covers random private work copies and exports that
 * write a temporary file in the target's folder before replacing the target. Several tests fork
 * child processes or switch to other user IDs, so some need root. Refusals are compared by the
 * sentence an AppSecurityError carries, which refusal captures.
 */
#include "security/app_security.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "backend/pdf_backend.hpp"
#include "platform/files.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using testing::Box;

// Returns the AppSecurityError message, or an empty string when the check passes; exceptions of
// any other type escape to the test.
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

const std::string HEADER = "The selected file does not contain a valid PDF header.";

// The header must end within the first 1024 bytes. 1019 spaces plus the five bytes of "%PDF-" end
// at byte 1024 and pass, while 1020 spaces push the end to byte 1025 and fail. Files under five
// bytes are refused as empty or invalid, even when they begin a header.
INSTANTIATE_TEST_SUITE_P(
    Files, CandidateTest,
    ::testing::Values(
        CandidateCase{"Empty", "", "The file is empty or invalid."},
        CandidateCase{"FourBytes", "%PDF", "The file is empty or invalid."},
        CandidateCase{"FiveByteHeader", "%PDF-", ""},
        CandidateCase{"NoHeader", std::string(2000, 'x'), HEADER},
        CandidateCase{"HeaderAt100", std::string(100, 'x') + "%PDF-1.7" + std::string(50, 'x'), ""},
        CandidateCase{"HeaderEndsAtLastByte",
                      std::string(1019, ' ') + "%PDF-" + std::string(10, ' '), ""},
        CandidateCase{"HeaderPastWindow", std::string(1020, ' ') + "%PDF-" + std::string(10, ' '),
                      HEADER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidationTest, MissingFileAndDirectoryDoNotExist) {
  EXPECT_EQ(refusal([&] { validate_pdf_candidate((dir / "nothing.pdf").string()); }),
            "The selected file does not exist.");
  // A directory gets the same message as a missing path.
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
  // The over-limit file also lacks a header, yet the size message comes back, so size is checked
  // first.
  EXPECT_EQ(refusal([&] { validate_pdf_candidate(over); }),
            "This PDF exceeds Paperwren's 500 MB safety limit.");
}

TEST_F(ValidationTest, UnreadableFileIsNotTranslated) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  auto path = file_with("locked.pdf", "%PDF-1.7 locked");
  ::chmod(path.c_str(), 0);
  // The read failure comes out as FileError, not as an AppSecurityError about the PDF.
  EXPECT_THROW(validate_pdf_candidate(path), FileError);
}

struct LimitsCase {
  const char* name;
  friend void PrintTo(const LimitsCase& c, std::ostream* os) { *os << c.name; }
  std::vector<Box> pages;
  std::string message;
};

class LimitsTest : public ValidationTest, public ::testing::WithParamInterface<LimitsCase> {};

// Each box becomes one page's media box, and the backend opens the written file before the limits
// are checked.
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

const Box LETTER{0, 0, 612, 792};
const std::string PAGE_1 = "Page 1 has unsafe or invalid dimensions.";

// Sides up to 20000 pass, while 20000.5, 20001 and zero fail. Only the first bad page is named:
// here page 3 of 7, although page 7 is also too wide.
INSTANTIATE_TEST_SUITE_P(
    Documents, LimitsTest,
    ::testing::Values(
        LimitsCase{"Letter", {LETTER}, ""}, LimitsCase{"LargestPage", {{0, 0, 20000, 20000}}, ""},
        LimitsCase{"TooWide", {{0, 0, 20000.5, 792}}, PAGE_1},
        LimitsCase{"TooTall", {{0, 0, 612, 20001}}, PAGE_1},
        LimitsCase{"ZeroWidth", {{0, 0, 0, 792}}, PAGE_1},
        // Swapped corners make the same rectangle, which is checked at its normalised size.
        LimitsCase{"Reversed", {{612, 792, 0, 0}}, ""},
        LimitsCase{"ReversedTooWide", {{20000.5, 0, 0, 792}}, PAGE_1},
        LimitsCase{"ReversedEmpty", {{612, 792, 612, 0}}, PAGE_1},
        LimitsCase{"FirstBadPageNamed",
                   {LETTER, LETTER, {0, 0, 0, 10}, LETTER, LETTER, LETTER, {0, 0, 30000, 10}},
                   "Page 3 has unsafe or invalid dimensions."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ValidationTest, PageCountLimit) {
  auto at = dir / "5000.pdf";
  testing::write_blank_pdf(at, MAX_PAGES, {0, 0, 100, 100});
  PDFBackend backend;
  backend.open(at.string());
  // MAX_PAGES pages pass and one more fails; the same backend is reopened on the second file.
  EXPECT_TRUE(validate_document_limits(backend));

  auto over = dir / "5001.pdf";
  testing::write_blank_pdf(over, MAX_PAGES + 1, {0, 0, 100, 100});
  backend.open(over.string());
  EXPECT_EQ(refusal([&] { validate_document_limits(backend); }),
            "The PDF has 5001 pages; the safety limit is 5000.");
}

TEST_F(ValidationTest, CountIsRefusedBeforeAnyPageSize) {
  auto over = dir / "5001_flat.pdf";
  // Every page here has zero size, yet the count message is the one returned, so the count is
  // checked before any page.
  testing::write_blank_pdf(over, MAX_PAGES + 1, {0, 0, 0, 0});
  PDFBackend backend;
  backend.open(over.string());
  EXPECT_EQ(refusal([&] { validate_document_limits(backend); }),
            "The PDF has 5001 pages; the safety limit is 5000.");
}

// A page without a /MediaBox anywhere in its chain is Letter, as every reader shows it; one whose
// box is there but unusable is named.
TEST_F(ValidationTest, PageWithoutMediaBoxIsLetterAndAnUnusableOneIsNamed) {
  testing::PageSpec no_box;
  no_box.inherit_media_box = true;  // and the page tree's root has none either
  auto path = dir / "no_box.pdf";
  testing::write_pdf(path, {testing::PageSpec{}, no_box});
  PDFBackend backend;
  backend.open(path.string());
  EXPECT_EQ(refusal([&] { validate_document_limits(backend); }), "");
  // Index 1 is the second page, the one without a box, and it reports 612 x 792.
  EXPECT_EQ(backend.page_size(1), (MediaBoxSize{612, 792}));

  auto unusable = dir / "unusable_box.pdf";
  // The box here has three numbers instead of four.
  testing::write_bytes(unusable, testing::media_box_pdf("0 0 612"));
  backend.open(unusable.string());
  EXPECT_EQ(refusal([&] { validate_document_limits(backend); }),
            "Page 1 has unsafe or invalid dimensions.");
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
  // Inputs larger than one read block still give a 64-character hex digest, and a one-byte
  // difference in length changes it.
  EXPECT_EQ(sha256_file(big).size(), 64u);
  EXPECT_NE(sha256_file(big), sha256_file(file_with("big2.bin", std::string(1048576 + 2, 'a'))));
}

class SessionTest : public ::testing::Test {
 protected:
  // tmp is the folder sessions are made in; elsewhere is a separate temporary directory outside
  // it.
  testing::ScopedTmpdir tmp;
  testing::TempDir elsewhere;

  // Moves the modification time back by the given span, which the stale clean-up compares against.
  static void age(const fs::path& path, std::chrono::minutes by) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
  }
  // A directory as a session makes it: owner-only.
  static fs::path private_dir(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
    return path;
  }
};

TEST_F(SessionTest, SessionDirectoryIsPrivateAndRemovedOnCleanup) {
  auto dir = create_private_session_dir();
  // The session directory is created directly in the folder tmp provides.
  EXPECT_EQ(fs::path(dir).parent_path(), tmp.path());
  EXPECT_TRUE(fs::path(dir).filename().string().starts_with(SESSION_PREFIX));
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // Owner-only: read, write and search for the owner, nothing for group or others.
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
  // Left alone: an empty path, a missing one, a file named like a session, a directory with
  // another name, and one whose prefix differs only in case.
  for (const std::string& path : {std::string(), (tmp.path() / "missing").string(), plain.string(),
                                  foreign.string(), lower.string()}) {
    cleanup_session_dir(path);
  }
  EXPECT_TRUE(fs::exists(plain));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(lower));
}

TEST_F(SessionTest, StaleSessionsAreRemovedByAge) {
  auto stale = private_dir(tmp.path() / "Orvik_Paperwren_stale");
  auto fresh = private_dir(tmp.path() / "Orvik_Paperwren_fresh");
  auto file = tmp.path() / "Orvik_Paperwren_file";
  testing::write_bytes(stale / "document_00.pdf", "x");
  testing::write_bytes(file, "x");
  // The cut-off lies between 23 hours and 24 hours plus a minute. The stale directory goes and the
  // fresh one stays, and a plain file stays even at 48 hours.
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
  // A session of this running process is kept at any age; only cleanup_session_dir removes it.
  cleanup_stale_sessions();
  EXPECT_TRUE(fs::exists(mine));
  cleanup_session_dir(mine);
  EXPECT_FALSE(fs::exists(mine));
}

// Another instance of the program: a child process that makes its session directory, fills it
// like a session with an undo snapshot, reports the path and waits to be ended.
class SessionOwner {
 public:
  // The child sends its directory path and a newline through the pipe, then pauses until a signal
  // ends it. The parent reads one byte at a time up to the newline. If the pipe or fork fails, or
  // the child exits before writing, dir_ stays empty, which each test asserts against.
  SessionOwner() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // The child leaves by _exit, so it skips the exit handlers and destructors it inherited
      // through the fork.
      try {
        const std::string dir = create_private_session_dir();
        testing::write_bytes(fs::path(dir) / "document_0123456789abcdef.pdf", "%PDF-secret");
        testing::write_bytes(fs::path(dir) / ("undo_001_" + std::to_string(::getpid()) + ".pdf"),
                             "%PDF-unredacted");
        // The nested folders check that removal reaches below the top level.
        fs::create_directories(fs::path(dir) / "nested" / "deeper");
        testing::write_bytes(fs::path(dir) / "nested" / "deeper" / "part.pdf", "%PDF-part");
        const std::string line = dir + "\n";
        if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(2);
      } catch (...) {
        ::_exit(1);
      }
      // The child stays alive, so its session counts as live until the test ends it.
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char c;
    while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') dir_ += c;
    ::close(fds[0]);
  }
  ~SessionOwner() {
    // A test that never called end still leaves no child running.
    if (pid_ > 0) end(SIGKILL);
  }
  const std::string& dir() const { return dir_; }

  // Sends `signal_number` and returns the signal that ended the child (0 if it exited).
  int end(int signal_number) {
    ::kill(pid_, signal_number);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marking the child as reaped keeps the destructor from signalling a pid that may since have
    // been reused.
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
  // SIGKILL cannot be handled, so the child leaves its directory and files behind, as a crash
  // would.
  ASSERT_EQ(killed.end(SIGKILL), SIGKILL);
  ASSERT_TRUE(fs::exists(fs::path(killed.dir()) / "document_0123456789abcdef.pdf"));

  // The directory is only moments old, yet it goes, because the program that owned it is gone.
  cleanup_stale_sessions();
  EXPECT_FALSE(fs::exists(killed.dir()));
}

TEST_F(SessionTest, LiveInstancesYoungSessionIsKept) {
  SessionOwner live;
  ASSERT_FALSE(live.dir().empty());
  // While the owner runs, its session is kept; once the owner is killed, the same clean-up removes
  // it.
  cleanup_stale_sessions();
  EXPECT_TRUE(fs::exists(fs::path(live.dir()) / "document_0123456789abcdef.pdf"));
  live.end(SIGKILL);
  cleanup_stale_sessions();
  EXPECT_FALSE(fs::exists(live.dir()));
}

// A directory without a lock file may belong to an instance that is still starting.
TEST_F(SessionTest, YoungSessionWithoutLockFileIsKept) {
  auto young = private_dir(tmp.path() / "Orvik_Paperwren_young");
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
    // The handler removes the directory, and the process still ends by the same signal, as the
    // status shows.
    EXPECT_EQ(owner.end(signal_number), signal_number) << "the signal's own ending is kept";
    EXPECT_FALSE(fs::exists(owner.dir())) << strsignal(signal_number);
  }
}

// A forked child inherits the handler but not the directories: its ending leaves them alone.
TEST_F(SessionTest, ChildEndedBySignalLeavesItsParentsSession) {
  auto mine = create_private_session_dir();
  const pid_t child = ::fork();
  // The child only waits, so SIGTERM reaches it through the handler it inherited.
  if (child == 0) {
    for (;;) ::pause();
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // The parent's directory survives the child's handled termination.
  EXPECT_TRUE(fs::exists(mine));
  cleanup_session_dir(mine);
}

TEST_F(SessionTest, StaleSessionWithUndeletableEntryLosesTheRest) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes everything";
  auto stale = private_dir(tmp.path() / "Orvik_Paperwren_stuck");
  // locked is made 0500 below, so held.pdf inside it cannot be removed while the rest can. The
  // mode is restored at the end so the temporary directory can be deleted.
  auto locked = stale / "locked";
  fs::create_directories(locked);
  testing::write_bytes(locked / "held.pdf", "x");
  testing::write_bytes(stale / "loose.pdf", "x");
  ::chmod(locked.c_str(), 0500);
  age(stale, std::chrono::hours(30));
  auto next = private_dir(tmp.path() / "Orvik_Paperwren_next");
  age(next, std::chrono::hours(30));

  cleanup_stale_sessions();
  EXPECT_FALSE(fs::exists(stale / "loose.pdf"));
  EXPECT_TRUE(fs::exists(locked / "held.pdf"));
  EXPECT_FALSE(fs::exists(next));
  ::chmod(locked.c_str(), 0700);
}

// Users the tests act as (they run as root): one who plants folders in the shared temporary
// folder, and one whose program starts and cleans up.
constexpr uid_t OTHER_USER = 60001;
constexpr uid_t THIS_USER = 60002;

struct SessionCandidateCase {
  const char* name;
  uid_t owner;  // 0: the user running the clean-up
  mode_t mode;
  bool removed;
};

// Only a directory that this user made owner-only, as a session directory is made, is taken as
// one of this user's sessions.
TEST_F(SessionTest, StaleCleanupTakesOnlyThisUsersPrivateDirectories) {
  ASSERT_EQ(::geteuid(), 0u) << "the tests run as root, which can hand a folder to another user";
  // Only own_private, owned by the running user with mode 0700, is expected to go; a wider mode or
  // another owner keeps a directory.
  const SessionCandidateCase cases[] = {
      {"own_private", 0, 0700, true},
      {"own_group_readable", 0, 0750, false},
      {"own_open_to_all", 0, 0777, false},
      {"other_users_private", OTHER_USER, 0700, false},
      {"other_users_open", OTHER_USER, 0777, false},
  };
  for (const auto& c : cases) {
    const auto dir = tmp.path() / (std::string(SESSION_PREFIX) + c.name);
    fs::create_directory(dir);
    testing::write_bytes(dir / "document_00.pdf", "%PDF-x");
    ASSERT_EQ(::chown(dir.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    age(dir, std::chrono::hours(48));
  }
  // A link named like a session, to a private directory of this user's elsewhere.
  const auto aimed = private_dir(elsewhere / "aimed");
  testing::write_bytes(aimed / "keep.pdf", "%PDF-keep");
  age(aimed, std::chrono::hours(48));
  const auto link = tmp.path() / (std::string(SESSION_PREFIX) + "link");
  // The link carries the session prefix and points at an aged private directory, but the clean-up
  // must leave both the link and its target.
  fs::create_symlink(aimed, link);

  cleanup_stale_sessions();
  for (const auto& c : cases) {
    const auto dir = tmp.path() / (std::string(SESSION_PREFIX) + c.name);
    EXPECT_EQ(fs::exists(dir / "document_00.pdf"), !c.removed) << c.name;
    EXPECT_EQ(fs::exists(dir), !c.removed) << c.name;
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing::read_bytes(aimed / "keep.pdf"), "%PDF-keep");
}

// Swaps `folder` for a link to `aim` and back, as fast as the system allows, until `stop`: a
// clean-up that looks at a path and then opens it again would follow the link. When the
// clean-up has taken one of the two, both are made again.
void swap_folder_for_link(const fs::path& folder, const fs::path& aim,
                          const std::atomic<bool>& stop) {
  const std::string link = folder.string() + "_link";
  while (!stop.load()) {
    // RENAME_EXCHANGE swaps the two names atomically, so each success turns the folder into the
    // link and back again, with no moment where either name is missing.
    if (::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) {
      continue;
    }
    ::unlink(link.c_str());
    // The swap fails once the clean-up has removed one of the names. What is left is cleared, the
    // folder is made again with a file inside, and a fresh link to aim is made.
    struct stat st {};
    // Only a link at the folder's name is removed; a real folder left there makes mkdir fail and
    // is kept as it is.
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(folder.c_str());
    if (::mkdir(folder.c_str(), 0755) == 0) {
      ::close(::open((folder / "part.pdf").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    ::symlink(aim.c_str(), link.c_str());
  }
}

bool become(uid_t user) {
  // Groups are dropped and the group ID is set before the user ID, because after setuid to an
  // unprivileged user the other two calls would fail.
  return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// Another local user plants a folder named like a dead session in the shared temporary folder,
// with a link to this user's files and a subfolder it keeps swapping for such a link, while
// this user's program starts and cleans up; this user's own dead session is raced the same way.
// Nothing outside this user's own sessions goes, and the other user's folder is left alone.
TEST_F(SessionTest, APlantedSessionCannotLeadTheCleanupToTheUsersFiles) {
  ASSERT_EQ(::geteuid(), 0u) << "the tests run as root, which can act as two other users";
  const fs::path base = create_temp_dir("/tmp", "paperwren_planted_");
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  const fs::path shared = base / "tmp";
  fs::create_directory(shared);
  // Mode 01777 lets every user create entries in the shared folder, while the sticky bit limits
  // removal to each entry's owner.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  // This user's files, which the links point at.
  const fs::path files = base / "files";
  fs::create_directories(files / "inner");
  std::vector<fs::path> kept;
  for (int i = 0; i < 60; ++i) {
    // There are 40 files directly in files and 20 in files/inner, 60 in all, and each one is
    // checked at the end.
    kept.push_back(files / (i < 40 ? "" : "inner") / ("keep_" + std::to_string(i) + ".pdf"));
    testing::write_bytes(kept.back(), "%PDF-mine");
  }
  // Every entry below files, and after them files itself, is handed to THIS_USER with lchown, so
  // no link is followed.
  for (const auto& entry : fs::recursive_directory_iterator(files)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), THIS_USER, THIS_USER), 0);
  }
  ASSERT_EQ(::chown(files.c_str(), THIS_USER, THIS_USER), 0);
  ASSERT_EQ(::chmod(files.c_str(), 0700), 0);

  const fs::path planted = shared / (std::string(SESSION_PREFIX) + "planted");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  // As OTHER_USER, the child plants the folder, reports ready, then races planted/sub for good,
  // since never stays false; the parent ends it with SIGKILL.
  if (other == 0) {
    ::close(ready[0]);
    if (!become(OTHER_USER)) ::_exit(4);
    ::umask(022);
    if (::mkdir(planted.c_str(), 0755) != 0) ::_exit(5);
    const std::string notes = (planted / "notes.pdf").string();
    ::close(::open(notes.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    // A lock file nobody holds: the folder looks like a session whose program is gone.
    ::close(::open((planted / ".paperwren.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    if (::symlink(files.c_str(), (planted / "link").c_str()) != 0) ::_exit(6);
    if (::write(ready[1], "r", 1) != 1) ::_exit(7);
    std::atomic<bool> never{false};
    swap_folder_for_link(planted / "sub", files, never);
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  // If the child failed before writing, read returns 0 and planted_ready is false; that is
  // asserted only after the clean-up has run.
  const bool planted_ready = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);

  // mine is this user's own dead session, raced by a thread inside the clean-up's own process.
  const fs::path mine = shared / (std::string(SESSION_PREFIX) + "mine");
  const auto result = testing::run_in_child([&] {
    // Runs as THIS_USER with an owner-only umask and TMPDIR set to the shared folder, where both
    // the planted folder and mine lie.
    if (!become(THIS_USER)) return 4;
    ::umask(077);
    ::setenv("TMPDIR", shared.c_str(), 1);
    // Remakes mine as a dead session: an owner-only folder holding undo files and a lock file that
    // no running process holds.
    const auto dead_session = [&] {
      ::mkdir(mine.c_str(), 0700);
      for (int i = 0; i < 20; ++i) {
        const auto name = mine / ("undo_" + std::to_string(100 + i) + "_1.pdf");
        ::close(::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      }
      ::close(::open((mine / ".paperwren.lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    };
    std::atomic<bool> stop{false};
    std::thread racer([&] { swap_folder_for_link(mine / "sub", files, stop); });
    // 500 rounds give the racing thread many chances to swap mine/sub for a link in the middle of
    // a clean-up.
    for (int round = 0; round < 500; ++round) {
      dead_session();
      cleanup_stale_sessions();
    }
    stop = true;
    racer.join();
    dead_session();
    cleanup_stale_sessions();
    // Exit code 3 means that the final clean-up, run with no racer, left this user's own dead
    // session in place.
    return fs::exists(mine) ? 3 : 0;
  });
  ::kill(other, SIGKILL);
  int status = 0;
  ::waitpid(other, &status, 0);

  ASSERT_TRUE(planted_ready) << "the other user could not plant the folder";
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exit_code, 0) << "4: could not become the user; 3: the user's own dead "
                                    "session was not removed";
  size_t missing = 0;
  // Any file under files that is missing means a clean-up followed a link out of a session.
  for (const auto& file : kept) missing += fs::exists(file) ? 0 : 1;
  EXPECT_EQ(missing, 0u) << "of " << kept.size() << " files outside the sessions";
  // The other user's folder keeps its link and notes, so it was not cleaned as if it were this
  // user's.
  EXPECT_TRUE(fs::is_symlink(planted / "link"));
  EXPECT_TRUE(fs::exists(planted / "notes.pdf"));
  remove_tree_best_effort(base);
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
    // The name is 29 characters: "document_" (9), then 16 hex digits, then ".pdf" (4), so the hex
    // run must end exactly at index 25.
    ASSERT_EQ(name.size(), std::string("document_0123456789abcdef.pdf").size());
    EXPECT_TRUE(name.starts_with("document_") && name.ends_with(".pdf"));
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 9), 25u);
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    // The copy is 0600 even though the source is read-only 0444.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::read_bytes(copy), testing::read_bytes(source));
  }
  cleanup_session_dir(session);
  // The copies live inside the session, so removing the session removes them.
  EXPECT_FALSE(fs::exists(first));
}

TEST_F(SessionTest, RefusedSourceLeavesNoWorkCopy) {
  auto session = create_private_session_dir();
  auto source = elsewhere / "fake.pdf";
  testing::write_bytes(source, "not a pdf at all");
  // A source without a PDF header is refused, and no file with a document_ name is left in the
  // session.
  EXPECT_THROW(safe_work_copy(source.string(), session), AppSecurityError);
  for (const auto& entry : fs::directory_iterator(session)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("document_"));
  }
  cleanup_session_dir(session);
}

class ExportTest : public ::testing::Test {
 protected:
  testing::TempDir dir;

  // Collects the names of temporary save files an export left in folder, recognised by their
  // prefix.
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
  // The validator sees the temporary copy in the target's own folder, whose missing parents the
  // export created, while the target does not exist yet.
  atomic_export(source.string(), target.string(), [&](const std::string& temp) {
    checked = temp;
    EXPECT_EQ(fs::path(temp).parent_path(), target.parent_path());
    EXPECT_TRUE(fs::path(temp).filename().string().starts_with(".paperwren_save_"));
    EXPECT_EQ(testing::read_bytes(temp), "%PDF-new content");
    EXPECT_FALSE(fs::exists(target));
  });
  EXPECT_FALSE(checked.empty());
  EXPECT_EQ(testing::read_bytes(target), "%PDF-new content");
  // The source is read, not moved.
  EXPECT_EQ(testing::read_bytes(source), "%PDF-new content");
  EXPECT_TRUE(leftovers(target.parent_path()).empty());
}

TEST_F(ExportTest, WithoutValidatorOverwritesExistingTarget) {
  auto source = dir / "work.pdf";
  auto target = dir / "saved.pdf";
  testing::write_bytes(source, "%PDF-new");
  testing::write_bytes(target, "%PDF-old and longer");
  // The shorter new content fully replaces the longer old file, with no tail left over.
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
    // The validator throws on the temporary copy. The exception reaches the caller unchanged, the
    // target keeps its content and the copy is deleted.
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
  // When false, the last link dangles until the export creates the real file through it.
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

  // The temporary copy is made beside the real file, not beside the link the user chose.
  EXPECT_EQ(fs::path(checked).parent_path(), real_folder);
  for (const auto& link : links) EXPECT_TRUE(fs::is_symlink(link)) << link;
  EXPECT_EQ(testing::read_bytes(links.front()), "%PDF-redacted");
  // In the dangling case this content is a newly created file.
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
  // Two links naming each other never reach a file, so resolving the target throws FileError and
  // nothing is written.
  EXPECT_THROW(atomic_export(source.string(), (dir / "a.pdf").string()), FileError);
  EXPECT_TRUE(fs::is_symlink(dir / "a.pdf"));
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

struct SpecialTargetCase {
  const char* name;
  const char* kind;   // as the sentence names it
  bool through_link;  // the user's name is a link to the special file
};

class SpecialTargetTest : public ExportTest,
                          public ::testing::WithParamInterface<SpecialTargetCase> {
 protected:
  // Makes the special file of `kind` at `path`; its type bits.
  static mode_t make_special(const std::string& kind, const fs::path& path) {
    if (kind == "a pipe") {
      EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
      return S_IFIFO;
    }
    if (kind == "a device") {
      // The null device's numbers, as root may make it anywhere.
      EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << std::strerror(errno);
      return S_IFCHR;
    }
    // Any other kind makes a Unix socket: binding to the path creates the socket file, which stays
    // after the descriptor is closed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit in sun_path with room for the terminating zero, or strncpy would cut it
    // short.
    EXPECT_LT(path.string().size(), sizeof address.sun_path);
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    return S_IFSOCK;
  }
};

// Replacing a device node, a pipe or a socket by a regular file would break whatever uses it (for
// root, a disk); the save is refused in a sentence and the special file stays what it was.
TEST_P(SpecialTargetTest, IsRefusedAndLeftAsItWas) {
  const auto& c = GetParam();
  const auto source = dir / "work.pdf";
  testing::write_bytes(source, "%PDF-new");
  const auto special = dir / "special";
  const mode_t type = make_special(c.kind, special);
  const auto target = c.through_link ? dir / "saved.pdf" : special;
  // The link's relative target resolves within dir, next to saved.pdf.
  if (c.through_link) fs::create_symlink("special", target);
  bool checked = false;
  EXPECT_EQ(refusal([&] {
              atomic_export(source.string(), target.string(),
                            [&](const std::string&) { checked = true; });
            }),
            target.string() + (c.through_link ? " links to " : " is ") + c.kind +
                ", not a file, so nothing was saved there.");
  // The special file is detected before any temporary copy exists, so the validator never runs.
  EXPECT_FALSE(checked) << "refused before anything was copied";
  struct stat st {};
  ASSERT_EQ(::lstat(special.c_str(), &st), 0);
  // lstat looks at the special file itself, so its type is confirmed unchanged even when the save
  // went through a link.
  EXPECT_EQ(st.st_mode & S_IFMT, type);
  if (c.through_link) {
    EXPECT_TRUE(fs::is_symlink(target));
  }
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialTargetTest,
                         ::testing::Values(SpecialTargetCase{"pipe", "a pipe", false},
                                           SpecialTargetCase{"socket", "a socket", false},
                                           SpecialTargetCase{"device", "a device", false},
                                           SpecialTargetCase{"link_to_pipe", "a pipe", true},
                                           SpecialTargetCase{"link_to_device", "a device", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Root may write any file, but a file that grants no one write access was made read-only by
// its owner: it is named in the refusal, not the temporary copy.
TEST_F(ExportTest, ReadOnlyTargetIsRefusedByItsOwnName) {
  ASSERT_EQ(::geteuid(), 0u) << "the tests run as root";
  const auto source = dir / "work.pdf";
  const auto target = dir / "report.pdf";
  testing::write_bytes(source, "%PDF-new");
  testing::write_bytes(target, "%PDF-old");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  // Mode 0444 grants write access to no one, so even root's save is refused, and the message names
  // the target's own path.
  EXPECT_EQ(refusal([&] { atomic_export(source.string(), target.string()); }),
            target.string() +
                " is read-only, so it was not replaced. Save As can save the document under "
                "another name.");
  EXPECT_EQ(testing::read_bytes(target), "%PDF-old");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

// Root saving a file of another user's leaves it that user's, with its group and mode.
TEST_F(ExportTest, RootReplacingAnotherUsersFileKeepsItsOwnerAndGroup) {
  ASSERT_EQ(::geteuid(), 0u) << "the tests run as root";
  const auto source = dir / "work.pdf";
  const auto target = dir / "theirs.pdf";
  testing::write_bytes(source, "%PDF-new");
  testing::write_bytes(target, "%PDF-old");
  ASSERT_EQ(::chown(target.c_str(), OTHER_USER, THIS_USER), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  atomic_export(source.string(), target.string());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, OTHER_USER);
  EXPECT_EQ(st.st_gid, THIS_USER);
  // Masking with 07777 also covers the setuid, setgid and sticky bits, so none was added.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(testing::read_bytes(target), "%PDF-new");
}

// The new file takes the chosen name only: the file's other names keep the old content, and
// the export reports how many there are.
TEST_F(ExportTest, AFileWithOtherNamesIsReplacedUnderThisNameOnly) {
  const auto source = dir / "work.pdf";
  testing::write_bytes(source, "%PDF-redacted");
  const auto target = dir / "report.pdf";
  testing::write_bytes(target, "%PDF-unredacted");
  const std::vector<fs::path> others = {dir / "copy.pdf", dir / "backup.pdf"};
  for (const auto& other : others) fs::create_hard_link(target, other);
  // other_links counts the target's other hard links, here copy.pdf and backup.pdf. The new file
  // replaces only this name, so report.pdf then has one link and a second export reports 0.
  EXPECT_EQ(atomic_export(source.string(), target.string()).other_links, 2u);
  EXPECT_EQ(testing::read_bytes(target), "%PDF-redacted");
  for (const auto& other : others) EXPECT_EQ(testing::read_bytes(other), "%PDF-unredacted");
  // Now a name of its own.
  EXPECT_EQ(atomic_export(source.string(), target.string()).other_links, 0u);
  // A target that did not exist before also reports no other links.
  EXPECT_EQ(atomic_export(source.string(), (dir / "new.pdf").string()).other_links, 0u);
}

TEST_F(ExportTest, MissingSourceFailsCleanly) {
  auto target = dir / "saved.pdf";
  testing::write_bytes(target, "%PDF-old");
  // Any exception type is accepted, but the target keeps its content and no temporary file
  // remains.
  EXPECT_ANY_THROW(atomic_export((dir / "missing.pdf").string(), target.string()));
  EXPECT_EQ(testing::read_bytes(target), "%PDF-old");
  EXPECT_TRUE(leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace paperwren
