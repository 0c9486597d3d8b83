#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/tk/widget.hpp"

namespace paperwren::testing {

// Real pointer and key input on the test display through xdotool, as a user's would arrive.
struct ScreenPoint {
  int x = 0, y = 0;
};

// A display of this test's own (a new Xvfb server) for as long as the object lives: real
// pointer input cannot be shared with tests that run beside it, whose windows would take it.
// DISPLAY names it meanwhile, for the toolkit and for xdotool.
class PrivateDisplay {
 public:
  // `screen` as Xvfb takes it ("WIDTHxHEIGHTxDEPTH"); `dpi` 0 leaves the server's own.
  explicit PrivateDisplay(const std::string& screen = "1600x1000x24", int dpi = 0);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  bool ready() const { return !name_.empty(); }

 private:
  pid_t server_ = -1;
  std::string name_;
  std::string previous_;
  bool had_previous_ = false;
};

// A standard window manager (Openbox) on the current display for as long as the object lives, a
// child process of the test that ends with it.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  // Whether it runs and manages the display.
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// Runs xdotool with `words` (an argument vector, no shell) and waits for it; true when it
// succeeded.
bool xdo(const std::vector<std::string>& words);
// As `xdo`, and a failure of the test when xdotool fails.
void xdo_checked(const std::vector<std::string>& words);
// Runs xdotool with `words` and returns what it printed, without the trailing line end; "" when
// it failed or printed nothing.
std::string xdo_output(const std::vector<std::string>& words);
// Starts xdotool with `words` without waiting (a press held while the window works). The
// process is reaped by `reap` or when the next one is reaped.
pid_t xdo_async(const std::vector<std::string>& words);
void reap(pid_t pid);

// The middle of a widget on the screen.
ScreenPoint screen_center(const tk::Widget& w);

// A real click (press and release) at a point of the screen.
bool real_click(ScreenPoint p);
// A real double click, its two clicks 80 ms apart.
bool real_double_click(ScreenPoint p);
// Moves the pointer and waits until it is there. xdotool waits long for a move that does not
// move: the pointer must not be at `p` already.
bool move_to(ScreenPoint p);
// Real key presses ("ctrl+z", "Escape", several separated by spaces), 60 ms apart.
bool key(const std::string& keys);
// Types `text` key by key, `delay_ms` apart.
bool type(const std::string& text, int delay_ms = 40);

// The X id of the first visible window whose name matches `pattern` (a regular expression),
// waiting up to `patience` for one; "" when none came.
std::string wait_for_window(const std::string& pattern,
                            std::chrono::milliseconds patience = std::chrono::seconds(30));
// Whether no visible window's name matches `pattern`, waiting up to `patience` for them to go.
bool window_gone(const std::string& pattern,
                 std::chrono::milliseconds patience = std::chrono::seconds(30));

}  // namespace paperwren::testing
