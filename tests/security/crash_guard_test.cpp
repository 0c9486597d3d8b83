#include "security/crash_guard.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <regex>

#include "platform/files.hpp"
#include "security/app_security.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {

// Outside the anonymous namespace so that the stack trace can name it.
[[noreturn, gnu::noinline]] void crash_deep_inside() {
  throw std::out_of_range("index 7 is past the end");
}

namespace {

// Sets or clears an environment variable for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedEnv() { previous_ ? ::setenv(name_, previous_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class CrashGuardTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  std::vector<std::pair<std::string, std::string>> boxes;

  void SetUp() override {
    set_crash_box([this](const std::string& title, const std::string& text) {
      boxes.emplace_back(title, text);
    });
  }
  void TearDown() override { set_crash_box(nullptr); }

  std::vector<fs::path> logs(const fs::path& base) {
    auto folder = base / "Orvik Labs" / "Paperwren" / "Logs";
    return fs::exists(folder) ? testing::list_dir(folder) : std::vector<fs::path>{};
  }
};

TEST_F(CrashGuardTest, RecordLayoutIsExact) {
  CrashReport report{"AppSecurityError", "Bad \"thing\"", "Traceback\nAppSecurityError: Bad"};
  EXPECT_EQ(crash_record_json("2.9.4", report, "2026-12-16T10:11:12"),
            "{\n"
            "  \"product\": \"Paperwren\",\n"
            "  \"version\": \"2.9.4\",\n"
            "  \"time\": \"2026-12-16T10:11:12\",\n"
            "  \"exception_type\": \"AppSecurityError\",\n"
            "  \"exception\": \"Bad \\\"thing\\\"\",\n"
            "  \"traceback\": \"Traceback\\nAppSecurityError: Bad\"\n"
            "}");
}

TEST_F(CrashGuardTest, LongTextsAreCutAndNonAsciiEscaped) {
  // Each "é" is one character of two bytes: the cut counts characters.
  std::string message;
  for (int i = 0; i < 2500; ++i) message += "\xc3\xa9";
  CrashReport report{"runtime_error", message, std::string(30000, 't')};
  const auto text = crash_record_json("2.9.4", report, "t");
  for (unsigned char ch : text) ASSERT_LT(ch, 0x80);
  auto record = nlohmann::json::parse(text);
  const std::string stored = record["exception"];
  EXPECT_EQ(stored.size(), 2000u * 2);
  EXPECT_EQ(record["traceback"].get<std::string>().size(), 20000u);
  EXPECT_NE(text.find("\\u00e9"), std::string::npos);
}

TEST_F(CrashGuardTest, HookWritesLogUnderLocalAppDataAndShowsTheBox) {
  ScopedEnv local("LOCALAPPDATA", dir.path().c_str());
  const std::time_t before = std::time(nullptr);
  hook("2.9.4", {"runtime_error", "boom", "trace\nruntime_error: boom"});

  auto files = logs(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(files[0].filename().string(), std::regex(R"(crash-\d{8}-\d{6}\.log)")));
  const auto text = testing::read_bytes(files[0]);
  EXPECT_NE(text.back(), '\n');
  auto record = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"product", "version", "time", "exception_type",
                                            "exception", "traceback"}));
  EXPECT_EQ(record["version"], "2.9.4");
  EXPECT_EQ(record["exception"], "boom");
  EXPECT_TRUE(std::regex_match(record["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})")));
  (void)before;

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "Paperwren Error");
  EXPECT_EQ(boxes[0].second,
            "Paperwren encountered an unexpected error.\n\n"
            "A local diagnostic log was created without document contents or passwords.");
}

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the process's umask for one test.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// A crash report names the open files: its folders and the log are the owner's alone, whatever
// the umask, and also when an earlier run made the folders wider.
TEST_F(CrashGuardTest, LogAndItsFoldersAreOwnerOnly) {
  ScopedUmask open_umask(0);
  for (const bool existing_wide : {false, true}) {
    testing::TempDir base;
    ScopedEnv local("LOCALAPPDATA", base.path().c_str());
    const auto folders = {base / "Orvik Labs", base / "Orvik Labs" / "Paperwren",
                          base / "Orvik Labs" / "Paperwren" / "Logs"};
    if (existing_wide) {
      for (const auto& folder : folders) ::mkdir(folder.c_str(), 0777);
    }
    hook("2.9.4", {"runtime_error", "boom", "trace"});

    for (const auto& folder : folders) EXPECT_EQ(mode_of(folder), 0700u) << folder;
    const auto files = logs(base.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(mode_of(files[0]), 0600u);
  }
}

// A link planted where the log goes is not followed to overwrite its target, and a pipe there
// does not hold the hook up (an open for writing waits for a reader); neither makes the log
// vanish: it takes the next free name.
TEST_F(CrashGuardTest, LinkOrPipeInPlaceOfTheLogIsNotWrittenThrough) {
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "pipe" : "link");
    testing::TempDir base;
    ScopedEnv local("LOCALAPPDATA", base.path().c_str());
    const auto folder = _log_dir();
    const auto victim = base / "victim.txt";
    testing::write_bytes(victim, "keep me");
    const std::time_t now = std::time(nullptr);
    for (int s = 0; s < 5; ++s) {
      std::time_t t = now + s;
      std::tm tm{};
      ::localtime_r(&t, &tm);
      char name[64];
      std::strftime(name, sizeof name, "crash-%Y%m%d-%H%M%S.log", &tm);
      if (pipe) {
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
      } else {
        fs::create_symlink(victim, folder / name);
      }
    }
    boxes.clear();
    hook("2.9.4", {"runtime_error", "boom", "trace"});
    EXPECT_EQ(testing::read_bytes(victim), "keep me");
    EXPECT_EQ(boxes.size(), 1u);
    std::vector<fs::path> written;
    for (const auto& entry : testing::list_dir(folder)) {
      if (fs::is_regular_file(fs::symlink_status(entry))) written.push_back(entry);
    }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(written[0].filename().string(), std::regex(R"(crash-\d{8}-\d{6}-2\.log)")))
        << written[0];
    const auto record = nlohmann::json::parse(testing::read_bytes(written[0]));
    EXPECT_EQ(record["exception"], "boom");
    EXPECT_EQ(mode_of(written[0]), 0600u);
  }
}

// A link planted in place of one of the program's log folders is not followed: the log would
// land wherever it points. The folder cannot be made, so the hook ends as the design says for
// that case, and the place the link points at gets nothing.
TEST_F(CrashGuardTest, LinkInPlaceOfALogFolderIsNotFollowed) {
  const std::vector<std::string> parts = {"Orvik Labs", "Paperwren", "Logs"};
  for (size_t linked = 0; linked < parts.size(); ++linked) {
    SCOPED_TRACE(parts[linked]);
    testing::TempDir base;
    testing::TempDir elsewhere;
    ScopedEnv local("LOCALAPPDATA", base.path().c_str());
    fs::path folder = base.path();
    for (size_t i = 0; i < linked; ++i) fs::create_directory(folder /= parts[i]);
    fs::create_symlink(elsewhere.path(), folder / parts[linked]);
    boxes.clear();
    EXPECT_ANY_THROW(hook("2.9.4", {"runtime_error", "boom", "trace"}));
    EXPECT_ANY_THROW(_log_dir());
    EXPECT_TRUE(testing::list_dir(elsewhere.path()).empty());
    EXPECT_TRUE(fs::is_symlink(folder / parts[linked]));
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(CrashGuardTest, EmptyOrUnsetLocalAppDataFallsBackToHome) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    testing::TempDir home;
    ScopedEnv home_env("HOME", home.path().c_str());
    ScopedEnv local("LOCALAPPDATA", value);
    EXPECT_EQ(_log_dir(), home.path() / "Orvik Labs" / "Paperwren" / "Logs");
    EXPECT_TRUE(fs::is_directory(_log_dir()));
  }
}

TEST_F(CrashGuardTest, BoxIsShownWhenTheLogCannotBeWritten) {
  ScopedEnv local("LOCALAPPDATA", dir.path().c_str());
  // Directories in place of the log files of the next few seconds.
  auto folder = _log_dir();
  const std::time_t now = std::time(nullptr);
  for (int s = 0; s < 5; ++s) {
    std::time_t t = now + s;
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char name[64];
    std::strftime(name, sizeof name, "crash-%Y%m%d-%H%M%S.log", &tm);
    fs::create_directory(folder / name);
  }
  hook("2.9.4", {"runtime_error", "boom", "trace"});
  EXPECT_EQ(boxes.size(), 1u);
  for (const auto& entry : fs::directory_iterator(folder)) EXPECT_TRUE(entry.is_directory());
}

TEST_F(CrashGuardTest, FolderThatCannotBeMadeEndsTheHookSilently) {
  auto blocker = dir / "file";
  testing::write_bytes(blocker, "x");
  ScopedEnv local("LOCALAPPDATA", blocker.c_str());
  EXPECT_ANY_THROW(hook("2.9.4", {"runtime_error", "boom", "trace"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(CrashGuardTest, DescribesTheErrorWithItsShortTypeName) {
  try {
    throw AppSecurityError("The PDF has no pages.");
  } catch (...) {
    auto report = describe_exception(std::current_exception());
    EXPECT_EQ(report.exception_type, "AppSecurityError");
    EXPECT_EQ(report.exception, "The PDF has no pages.");
    EXPECT_TRUE(report.traceback.ends_with("AppSecurityError: The PDF has no pages."));
  }
}

// Runs `body` on a thread with no C++ frame above it, as main's thread is in the program: an
// error escaping it finds no handler, and std::terminate runs where it was thrown.
void run_without_handlers(void (*body)()) {
  pthread_t thread;
  ::pthread_create(
      &thread, nullptr,
      [](void* arg) -> void* {
        reinterpret_cast<void (*)()>(arg)();
        return nullptr;
      },
      reinterpret_cast<void*>(body));
  ::pthread_join(thread, nullptr);
}

TEST_F(CrashGuardTest, UncaughtErrorWritesTheLogAndExitsWithOne) {
  ScopedEnv local("LOCALAPPDATA", dir.path().c_str());
  EXPECT_EXIT(run_without_handlers([] {
                install_crash_guard("2.9.4");
                crash_deep_inside();
              }),
              ::testing::ExitedWithCode(1), "");
  auto files = logs(dir.path());
  ASSERT_EQ(files.size(), 1u);
  auto record = nlohmann::json::parse(testing::read_bytes(files[0]));
  EXPECT_EQ(record["exception_type"], "out_of_range");
  EXPECT_EQ(record["exception"], "index 7 is past the end");
  const std::string trace = record["traceback"];
  // The stack is captured where the error was thrown, innermost call last.
  EXPECT_NE(trace.find("crash_deep_inside"), std::string::npos) << trace;
  EXPECT_TRUE(trace.ends_with("out_of_range: index 7 is past the end"));
}

TEST_F(CrashGuardTest, DefaultVersionIsRecorded) {
  ScopedEnv local("LOCALAPPDATA", dir.path().c_str());
  EXPECT_EXIT(run_without_handlers([] {
                install_crash_guard();
                throw std::runtime_error("x");
              }),
              ::testing::ExitedWithCode(1), "");
  auto files = logs(dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(testing::read_bytes(files[0]))["version"], "1.3.0");
}

}  // namespace
}  // namespace paperwren
