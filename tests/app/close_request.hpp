#pragma once

#include <string>

// Xlib's display type, without its macros.
struct _XDisplay;

namespace paperwren::testing {

// Sends a window the close request that a window manager sends for its close box.
bool request_close(const std::string& window_id);

// Asks the window manager to close a window, as its close box does (_NET_CLOSE_WINDOW).
bool ask_window_manager_to_close(const std::string& window_id);

// The window that a window manager manages for a toplevel: the parent of the toplevel's own
// window `tk_window` (as "winfo id" gives it); in decimal, as the functions here take it.
std::string client_window(const std::string& tk_window);

// Whether a window manager has announced itself on the display (_NET_SUPPORTING_WM_CHECK).
bool window_manager_running();

// A panel along the bottom edge of the screen, `height` pixels tall, that window managers keep
// windows clear of (a dock with a strut), for as long as the object lives.
class BottomPanel {
 public:
  explicit BottomPanel(int height);
  ~BottomPanel();
  BottomPanel(const BottomPanel&) = delete;
  BottomPanel& operator=(const BottomPanel&) = delete;
  bool ready() const { return display_ != nullptr; }

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace paperwren::testing
