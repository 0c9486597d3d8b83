#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct Tcl_Interp;

namespace paperwren::tk {

// A Tcl or Tk call that failed; the message is the interpreter's own.
class TkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a C++ command hands back to Tcl. `stop` ends the processing of a binding (Tcl "break").
struct Reply {
  std::string value;
  bool stop = false;
};

using CommandFn = std::function<Reply(const std::vector<std::string>& args)>;

// The process's Tcl interpreter with Tk loaded and its root window ".". At most one exists at a
// time: Tk keeps one main window per interpreter and the window code assumes a single root.
class Interp {
 public:
  Interp();
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  // The live interpreter, or nullptr.
  static Interp* current();

  Tcl_Interp* raw() const { return interp_; }

  // Runs one command whose words are passed as separate objects, never re-parsed, so user text
  // and file names stay literal. Returns the result text; throws TkError on a Tcl error.
  std::string call(const std::vector<std::string>& words);
  // The same, with the result split as a Tcl list.
  std::vector<std::string> call_list(const std::vector<std::string>& words);
  // One properly quoted command text, for bind scripts and -command options.
  std::string quote(const std::vector<std::string>& words);
  std::vector<std::string> split_list(const std::string& list);

  // Registers `fn` as a new Tcl command and returns its unique name. Exceptions thrown by `fn`
  // become Tcl errors, which reach Tk's report of background errors when raised in a callback.
  std::string create_command(CommandFn fn);
  void delete_command(const std::string& name);

  // Sends the errors of event handlers, timers and commands run by the event loop to `sink`
  // (the message and the Tcl stack) instead of the toolkit's error box.
  void report_background_errors(std::function<void(const std::string& message,
                                                   const std::string& stack)> sink);

  // One-shot timers on the event loop; the ids are Tcl's own "after" ids.
  std::string after(int ms, std::function<void()> fn);
  std::string after_idle(std::function<void()> fn);
  // Cancels a pending timer; an unknown or already fired id is ignored.
  void after_cancel(const std::string& id);

  // Global Tcl variables, for widgets bound to a variable.
  void set_var(const std::string& name, const std::string& value);
  std::string get_var(const std::string& name) const;

  // Gives the toplevel `path` the input grab as soon as the display shows it. Meanwhile only the
  // display's own events run (mapping, drawing); pointer and key input waits, so nothing reaches
  // the window underneath before the grab. While a pointer button is held (a toolbar button acts
  // on its press) the grab needs the pointer itself and is retried until the button goes up.
  // False when the window went away or the grab could not be had within `patience`.
  bool grab_when_shown(const std::string& path, std::chrono::milliseconds patience);
  // Whether any pointer button is down on the display.
  bool pointer_buttons_held() const;

  // Runs the event loop until every Tk main window is gone.
  void mainloop();
  // Handles every pending event, idle callbacks included, without waiting.
  void update();
  // Keeps handling events for the given time (timers in tests, modal waits).
  void pump(std::chrono::milliseconds duration);
  bool root_exists() const;

 private:
  struct Command;
  friend struct Command;
  std::string schedule(const char* kind, int ms, std::function<void()> fn);

  Tcl_Interp* interp_ = nullptr;
  unsigned long next_name_ = 0;
  // after id -> the one-shot command it runs
  std::map<std::string, std::string> timers_;
};

}  // namespace paperwren::tk
