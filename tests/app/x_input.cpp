/*
 * Starts helper processes for tests that need a real X session: a private Xvfb server, an openbox
 * window manager, and xdotool runs that move the pointer, click, type and search for windows.
 * PrivateDisplay points DISPLAY at its server for the object's lifetime. Every spawn passes the
 * inherited environment, so a WindowManager or xdotool call made afterwards talks to that display.
 * A finished server is not stopped with its PrivateDisplay but queued until the process exits. The
 * window waits poll every 100 ms until their deadline.
 */
#include "tests/app/x_input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/app/close_request.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

// Passed to every spawn, so children see the DISPLAY this file sets.
extern char** environ;

namespace paperwren::testing {

PrivateDisplay::PrivateDisplay(const std::string& screen, int dpi) {
  int fds[2];
  // On failure the object keeps an empty name and leaves DISPLAY alone.
  if (::pipe(fds) != 0) return;
  // With -displayfd, Xvfb picks a free display and writes its number to this write end.
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> argv{"Xvfb", "-displayfd", fd,          "-screen",
                                "0",    screen,       "-nolisten", "tcp"};
  // A dpi of 0 or less keeps the server's default.
  if (dpi > 0) argv.insert(argv.end(), {"-dpi", std::to_string(dpi)});
  std::vector<char*> raw;
  for (auto& w : argv) raw.push_back(w.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child does not need the read end, and its stderr goes to /dev/null.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawnp(&server_, "Xvfb", &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    server_ = -1;
    ::close(fds[0]);
    return;
  }
  // The server writes its display number once it accepts connections.
  std::string number;
  // With the parent's write end closed, a server that exits before writing gives end of file and
  // stops the loop. Each poll waits up to 10 s for the next byte, and a newline ends the number.
  pollfd ready{fds[0], POLLIN, 0};
  while (::poll(&ready, 1, 10000) > 0) {
    char c = 0;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  // With no number, DISPLAY is untouched and name_ stays empty, but the spawned server is still
  // retired at destruction.
  if (number.empty()) return;
  // The old value is kept so the destructor can restore it, or unset DISPLAY when there was none.
  if (const char* display = std::getenv("DISPLAY")) {
    previous_ = display;
    had_previous_ = true;
  }
  name_ = ":" + number;
  ::setenv("DISPLAY", name_.c_str(), 1);
}

namespace {

// The toolkit keeps its connection to every display it opened until the process ends, and reads
// from it: a server that ended under it would end the process at the next test that runs in it
// (a repeated run). So the servers end with the process.
class RetiredServers {
 public:
  // Signals every server first and only then waits on each, so they shut down together rather than
  // one after another.
  ~RetiredServers() {
    for (const pid_t pid : pids_) ::kill(pid, SIGTERM);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  void add(pid_t pid) { pids_.push_back(pid); }

 private:
  std::vector<pid_t> pids_;
};

RetiredServers& retired_servers() {
  // A function-local static, destroyed at normal process exit, after the tests have run.
  static RetiredServers servers;
  return servers;
}

}  // namespace

PrivateDisplay::~PrivateDisplay() {
  // Only a display that took over DISPLAY puts the old value back.
  if (!name_.empty()) {
    if (had_previous_) {
      ::setenv("DISPLAY", previous_.c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }
  // The server is handed over rather than killed, for the reason given above RetiredServers.
  if (server_ > 0) retired_servers().add(server_);
}

WindowManager::WindowManager() {
  std::vector<std::string> argv{"openbox", "--sm-disable"};
  std::vector<char*> raw;
  for (auto& w : argv) raw.push_back(w.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = ::posix_spawnp(&pid_, "openbox", &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    return;
  }
  // It manages the display once it has announced itself on the root window.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 50 ms for up to 10 s. The constructor returns either way, with ready_ left false
  // if the manager never announced itself.
  while (!ready_ && std::chrono::steady_clock::now() < until) {
    ready_ = window_manager_running();
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

WindowManager::~WindowManager() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool xdo(const std::vector<std::string>& words) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), words.begin(), words.end());
  // Appends the words to xdotool and returns true only when run_quietly reports exit status 0.
  return run_quietly(argv) == 0;
}

void xdo_checked(const std::vector<std::string>& words) {
  // words.at(0) throws on an empty list instead of reading past it.
  EXPECT_TRUE(xdo(words)) << "xdotool " << words.at(0);
}

std::string xdo_output(const std::vector<std::string>& words) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), words.begin(), words.end());
  std::vector<char*> raw;
  for (auto& w : argv) raw.push_back(w.data());
  raw.push_back(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // stdout goes into the pipe and the duplicate is closed, so once the parent closes its copy, the
  // child's stdout is the only write end.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "xdotool", &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  // Reads until end of file, which comes when xdotool's stdout closes.
  if (spawned == 0) {
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  }
  ::close(fds[0]);
  int status = 0;
  // A spawn failure, a failed wait, a signal or a nonzero exit all give "", the same result as no
  // output.
  if (spawned != 0 || ::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return "";
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // The result has its trailing newlines and spaces removed, for example "12\n" comes back as
  // "12".
  return out;
}

pid_t xdo_async(const std::vector<std::string>& words) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), words.begin(), words.end());
  std::vector<char*> raw;
  for (auto& w : argv) raw.push_back(w.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  // The child is not waited on here; the caller passes the pid to reap, otherwise the finished
  // child stays a zombie.
  if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, raw.data(), environ) != 0) return -1;
  return pid;
}

void reap(pid_t pid) {
  // Skips the -1 that a failed spawn returns.
  if (pid > 0) ::waitpid(pid, nullptr, 0);
}

ScreenPoint screen_center(const tk::Widget& w) {
  // Uses integer halves: a widget 101 pixels wide at rootx 10 gives x 60.
  return {w.winfo("rootx") + w.winfo("width") / 2, w.winfo("rooty") + w.winfo("height") / 2};
}

// Clicks only if the move succeeded.
bool real_click(ScreenPoint p) { return move_to(p) && xdo({"click", "1"}); }

bool real_double_click(ScreenPoint p) {
  // Two button-1 clicks 80 ms apart, sent in one xdotool run.
  return move_to(p) && xdo({"click", "--repeat", "2", "--delay", "80", "1"});
}

bool move_to(ScreenPoint p) {
  // --sync makes xdotool wait until the pointer has arrived, so a click right after lands there.
  return xdo({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)});
}

// Waits 60 ms between keystrokes.
bool key(const std::string& keys) { return xdo({"key", "--delay", "60", keys}); }

bool type(const std::string& text, int delay_ms) {
  return xdo({"type", "--delay", std::to_string(delay_ms), text});
}

std::string wait_for_window(const std::string& pattern, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // Searches only visible windows whose name matches the pattern; xdotool prints one id per
    // line.
    const std::string ids = xdo_output({"search", "--onlyvisible", "--name", pattern});
    // Returns the first id only.
    if (!ids.empty()) return ids.substr(0, ids.find('\n'));
    // The deadline is checked after searching, so even zero patience gets one try.
    if (std::chrono::steady_clock::now() >= end) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool window_gone(const std::string& pattern, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // Returns true as soon as no visible window matches, and searches at least once even with zero
    // patience.
    if (xdo_output({"search", "--onlyvisible", "--name", pattern}).empty()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace paperwren::testing
