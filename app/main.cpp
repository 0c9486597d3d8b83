#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include "app/app.hpp"
#include "app/version.hpp"
#include "platform/tk/dialogs.hpp"
#include "platform/tk/interp.hpp"
#include "security/crash_guard.hpp"

namespace {

std::filesystem::path program_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

// A bundled install carries Tcl's and Tk's script folders beside the program; elsewhere the
// system's own locations apply and the environment is left as it is.
void point_tk_at_bundled_scripts() {
  std::error_code ec;
  const auto dir = program_dir();
  if (std::filesystem::is_directory(dir / "tcl", ec))
    ::setenv("TCL_LIBRARY", (dir / "tcl").c_str(), 1);
  if (std::filesystem::is_directory(dir / "tk", ec))
    ::setenv("TK_LIBRARY", (dir / "tk").c_str(), 1);
}

// The crash box is a Tk error box: on the window's interpreter while its root lives, else on a
// short-lived interpreter of its own.
void show_crash_box(const std::string& title, const std::string& text) {
  try {
    std::unique_ptr<paperwren::tk::Interp> own;
    auto* tk = paperwren::tk::Interp::current();
    if (tk && !tk->root_exists()) return;
    if (!tk) {
      own = std::make_unique<paperwren::tk::Interp>();
      tk = own.get();
      tk->call({"wm", "withdraw", "."});
    }
    tk->call({"tk_messageBox", "-icon", "error", "-type", "ok", "-title", title, "-message", text});
  } catch (...) {
    // Without a display there is no box; the crash log is already written.
  }
}

}  // namespace

int main() {
  point_tk_at_bundled_scripts();
  paperwren::install_crash_guard(paperwren::VERSION);
  paperwren::set_crash_box(show_crash_box);
  {
    paperwren::tk::Interp tk;
    // A failed handler ends only itself; its error goes to standard error, never to the
    // toolkit's "Application Error" box.
    tk.report_background_errors([](const std::string& message, const std::string& stack) {
      std::cerr << "Paperwren: a window handler failed: " << message << '\n';
      if (!stack.empty()) std::cerr << stack << '\n';
      std::cerr.flush();
    });
    auto dialogs = std::make_shared<paperwren::tk::TkDialogs>(tk);
    paperwren::App app(tk, dialogs, program_dir());
    // From here the user hears of such a failure in the status line as well.
    tk.report_background_errors([&app](const std::string& message, const std::string& stack) {
      app.report_unexpected_error(message, stack);
    });
    tk.mainloop();
    tk.report_background_errors([](const std::string& message, const std::string& stack) {
      std::cerr << "Paperwren: a window handler failed: " << message << '\n';
      if (!stack.empty()) std::cerr << stack << '\n';
    });
  }
  return 0;
}
