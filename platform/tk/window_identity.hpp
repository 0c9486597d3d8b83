#pragma once

#include <string>

#include "platform/tk/interp.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren::tk {

// How the desktop knows the main window: docks group windows and match desktop entries by their
// class (WM_CLASS), show the title from WM_NAME or _NET_WM_NAME, and find the owning process by
// _NET_WM_PID. Tk names the class after the interpreter ("Tk"), writes WM_NAME in the locale's
// 8-bit encoding (characters such as an em dash become "?") and sets no process id.

// Names the application `name` and its main window's class `window_class`; before the window is
// first shown, so that the window manager sees them from the start.
void set_application_class(Interp& tk, const std::string& name, const std::string& window_class);

// Sets the title of the toplevel `path`, and writes it in UTF-8 to WM_NAME as well as
// _NET_WM_NAME once the window exists on the display.
void set_title(Interp& tk, const std::string& path, const std::string& title);

// Shows the main window for the first time with its title properties, _NET_WM_PID and the
// machine it runs on (WM_CLIENT_MACHINE) in place before any window manager sees it.
void show_main_window(Interp& tk);

// A new toplevel `name` under `parent` in the class of the main window, so that the desktop
// groups it with the program rather than with every toolkit's "Toplevel".
Widget program_toplevel(const Widget& parent, const std::string& name, const Options& options = {});

}  // namespace paperwren::tk
