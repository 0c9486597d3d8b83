#include "tests/app/x_input.hpp"

#include <fcntl.h>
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

extern char** environ;

namespace paperwren::testing {

PrivateDisplay::PrivateDisplay(const std::string& screen, int dpi) {
  int fds[2];
  if (::pipe(fds) != 0) return;
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> argv{"Xvfb", "-displayfd", fd,          "-screen",
                                "0",    screen,       "-nolisten", "tcp"};
  if (dpi > 0) argv.insert(argv.end(), {"-dpi", std::to_string(dpi)});
  std::vector<char*> raw;
  for (auto& w : argv) raw.push_back(w.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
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
  pollfd ready{fds[0], POLLIN, 0};
  while (::poll(&ready, 1, 10000) > 0) {
    char c = 0;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) return;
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
  ~RetiredServers() {
    for (const pid_t pid : pids_) ::kill(pid, SIGTERM);
    for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  void add(pid_t pid) { pids_.push_back(pid); }

 private:
  std::vector<pid_t> pids_;
};

RetiredServers& retired_servers() {
  static RetiredServers servers;
  return servers;
}

}  // namespace

PrivateDisplay::~PrivateDisplay() {
  if (!name_.empty()) {
    if (had_previous_) {
      ::setenv("DISPLAY", previous_.c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
  }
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
  return run_quietly(argv) == 0;
}

pid_t xdo_async(const std::vector<std::string>& words) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), words.begin(), words.end());
  std::vector<char*> raw;
  for (auto& w : argv) raw.push_back(w.data());
  raw.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, raw.data(), environ) != 0) return -1;
  return pid;
}

void reap(pid_t pid) {
  if (pid > 0) ::waitpid(pid, nullptr, 0);
}

ScreenPoint screen_center(const tk::Widget& w) {
  return {w.winfo("rootx") + w.winfo("width") / 2, w.winfo("rooty") + w.winfo("height") / 2};
}

bool real_click(ScreenPoint p) {
  return xdo({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)}) &&
         xdo({"click", "1"});
}

}  // namespace paperwren::testing
