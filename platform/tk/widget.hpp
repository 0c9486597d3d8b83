#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/tk/interp.hpp"

namespace paperwren::tk {

// Option name and value pairs, e.g. {{"-bg", "#101419"}, {"-height", "78"}}.
using Options = std::vector<std::pair<std::string, std::string>>;

// The fields of a Tk event that the window's handlers read.
struct Event {
  int x = 0, y = 0;            // in the widget
  int x_root = 0, y_root = 0;  // on the screen
  int delta = 0;               // wheel delta (MouseWheel)
  int state = 0;               // modifier bits; Control is 4
  int button = 0;              // button number of a press or release
  std::string widget;          // path of the widget that received the event
  std::string keysym;
};

// Returns true to end the event's processing (Tcl "break").
using EventHandler = std::function<bool(const Event&)>;

// A handle on one Tk widget by its path; copying the handle does not copy the widget.
class Widget {
 public:
  Widget() = default;
  Widget(Interp* tk, std::string path) : tk_(tk), path_(std::move(path)) {}

  // Makes a widget of Tk class command `type` (e.g. "frame") named `name` inside this one.
  Widget child(const std::string& type, const std::string& name, const Options& options = {}) const;

  const std::string& path() const { return path_; }
  Interp& tk() const { return *tk_; }
  bool valid() const { return tk_ != nullptr; }

  // Runs the widget's own command: path, then the words.
  std::string call(const std::vector<std::string>& words) const;

  void configure(const Options& options) const;
  std::string cget(const std::string& option) const;
  void pack(const Options& options = {}) const;
  void grid(const Options& options = {}) const;
  void place(const Options& options) const;
  void pack_propagate(bool on) const;
  // Binds `handler` to the event; its command belongs to `owner`, whose object the handler uses.
  void bind(CommandSet& owner, const std::string& sequence, EventHandler handler,
            bool add = false) const;
  void destroy() const;
  bool exists() const;
  std::vector<Widget> children() const;
  // winfo <what> <path> as an integer (width, height, rootx, rooty, ...).
  int winfo(const std::string& what) const;
  std::string winfo_text(const std::string& what) const;

 private:
  Interp* tk_ = nullptr;
  std::string path_;
};

// Binds a handler for every widget of the application ("bind all").
void bind_all(CommandSet& owner, const std::string& sequence, EventHandler handler,
              bool add = false);

// The Tcl command text that runs `handler` with the event's fields; `owner` keeps its command.
std::string event_script(CommandSet& owner, EventHandler handler);

// Registers a command without arguments for a widget's -command option; `owner` keeps it.
std::string command_script(CommandSet& owner, std::function<void()> fn);

}  // namespace paperwren::tk
