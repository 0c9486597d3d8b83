#include "tests/app/x_input.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include "tests/fixtures/pdf_fixtures.hpp"

extern char** environ;

namespace paperwren::testing {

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
