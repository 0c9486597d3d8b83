#include "app/app.hpp"

#include <algorithm>
#include <iostream>

#include "app/look.hpp"
#include "app/model/defaults.hpp"
#include "app/thumbnail_strip.hpp"
#include "app/ui_scale.hpp"
#include "platform/tk/screen.hpp"
#include "platform/tk/window_identity.hpp"
#include "security/app_security.hpp"

namespace paperwren {

namespace {

// A fresh private directory for this window's work copies and snapshots, after the ones that
// crashed sessions left behind are gone.
std::string new_session_dir() {
  cleanup_stale_sessions();
  return create_private_session_dir();
}

}  // namespace

App::App(tk::Interp& tk, std::shared_ptr<tk::Dialogs> dialogs, std::filesystem::path program_dir)
    : session_(new_session_dir(), defaults::HISTORY_LIMIT),
      tk_(tk),
      dialogs_(std::move(dialogs)),
      program_dir_(std::move(program_dir)) {
  try {
    // The desktop groups the window and matches its desktop entry by this class.
    tk::set_application_class(tk_, "paperwren", "Paperwren");
    tk::set_title(tk_, ".", "Paperwren \u2014 By Orvik Labs");
    const tk::ScreenArea area = tk::work_area(tk_);
    tk_.call({"wm", "geometry", ".",
              std::to_string(std::min(scaled(tk_, 1450), area.width)) + "x" +
                  std::to_string(std::min(scaled(tk_, 900), area.height))});
    root().configure({{"-bg", look::BG}});
    // Scroll bars grow with the fonts on a denser screen, the toolkit's own dialogs' too.
    tk_.call({"option", "add", "*Scrollbar.width", std::to_string(scaled(tk_, 11))});
    set_icon();
    tk_.call({"wm", "protocol", ".", "WM_DELETE_WINDOW",
              tk::command_script(commands_, [this] { request_close(); })});
    build();
    tk::show_main_window(tk_);
  } catch (...) {
    cleanup_session_dir(session_.session_dir());
    throw;
  }
}

App::~App() {
  strip_.reset();
  fit_timer_.cancel();
  close_timer_.cancel();
  // The focus keeper's bindings would name commands that go with this object.
  if (tk::Interp::current() == &tk_) {
    for (const char* event : {"<FocusIn>", "<FocusOut>", "<Map>"}) {
      try {
        tk_.call({"bind", "all", event, ""});
      } catch (const tk::TkError&) {
      }
    }
  }
  cleanup_session_dir(session_.session_dir());
}

tk::CommandSet& App::dialog_commands(const tk::Widget& win) {
  std::erase_if(dialog_commands_, [this](const auto& entry) {
    return tk_.call({"winfo", "exists", entry.first}) != "1";
  });
  return dialog_commands_.try_emplace(win.path(), tk_).first->second;
}

// The icon is a nicety: a missing or unreadable file leaves the toolkit's own.
void App::set_icon() {
  const auto icon = program_dir_ / "Paperwren.ico";
  try {
    tk_.call({"wm", "iconbitmap", ".", "-default", icon.string()});
  } catch (const tk::TkError&) {
    // X11 takes no .ico files; the PNG twin made beside it serves there.
    try {
      auto png = icon;
      png.replace_extension(".png");
      auto image = tk_.call({"image", "create", "photo", "-file", png.string()});
      tk_.call({"wm", "iconphoto", ".", "-default", image});
    } catch (const tk::TkError&) {
    }
  }
}

void App::report_unexpected_error(const std::string& message, const std::string& stack) {
  std::cerr << "Paperwren: a window handler failed: " << message << '\n';
  if (!stack.empty()) std::cerr << stack << '\n';
  std::cerr.flush();
  // The user hears of it too, in one sentence: its first line, without the work copy's path.
  std::string text = naming_user_file(message, session_.path().value_or(""));
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  try {
    set_status(text.empty() ? "That did not work." : "That did not work: " + text + ".");
  } catch (const tk::TkError&) {
    // The window is going away; standard error has it.
  }
}

}  // namespace paperwren
