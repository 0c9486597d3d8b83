#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "security/crash_guard.hpp"

namespace {

constexpr const char* VERSION = "2.9.4";

// A bundled install carries Tcl's and Tk's script folders beside the program; elsewhere the
// system's own locations apply and the environment is left as it is.
void point_tk_at_bundled_scripts() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  const auto dir = exe.parent_path();
  if (std::filesystem::is_directory(dir / "tcl", ec)) ::setenv("TCL_LIBRARY", (dir / "tcl").c_str(), 1);
  if (std::filesystem::is_directory(dir / "tk", ec)) ::setenv("TK_LIBRARY", (dir / "tk").c_str(), 1);
}

}  // namespace

int main() {
  point_tk_at_bundled_scripts();
  paperwren::install_crash_guard(VERSION);
  return 0;
}
