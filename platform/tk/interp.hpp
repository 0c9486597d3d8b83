#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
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

class Interp;

// The one owner of a Tcl command made by Interp::create_command: the command is deleted with the
// handle, so no callback outlives the object that holds it. Deleting a command while it runs is
// safe (its function lives until it returns); a handle that outlives its interpreter does nothing.
class Command {
 public:
  Command() = default;
  ~Command() { reset(); }
  Command(Command&& other) noexcept;
  Command& operator=(Command&& other) noexcept;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }
  // Deletes the command now.
  void reset();

 private:
  friend class Interp;
  Command(Interp* tk, unsigned long generation, std::string name)
      : tk_(tk), generation_(generation), name_(std::move(name)) {}

  Interp* tk_ = nullptr;
  unsigned long generation_ = 0;
  std::string name_;
};

// The one owner of a pending one-shot timer: destroying or replacing the handle cancels it.
class Timer {
 public:
  Timer() = default;
  ~Timer() { cancel(); }
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Cancels the timer if it has not fired; harmless afterwards.
  void cancel();
  // Whether the handle holds a timer that has not been cancelled (it may have fired).
  bool active() const { return !id_.empty(); }
  const std::string& id() const { return id_; }

 private:
  friend class Interp;
  Timer(Interp* tk, unsigned long generation, std::string id)
      : tk_(tk), generation_(generation), id_(std::move(id)) {}

  Interp* tk_ = nullptr;
  unsigned long generation_ = 0;
  std::string id_;
};

// The commands an object registers for its callbacks (bindings, -command options), kept as long
// as the object and deleted with it. Declare it after the widgets and state its callbacks use.
class CommandSet {
 public:
  explicit CommandSet(Interp& tk) : tk_(&tk) {}
  CommandSet(CommandSet&&) noexcept = default;
  CommandSet& operator=(CommandSet&&) noexcept = default;

  Interp& tk() const { return *tk_; }
  // Registers `fn` and keeps its command; returns the command's name.
  std::string add(CommandFn fn);
  // Keeps a command made elsewhere; returns its name.
  std::string keep(Command command);
  std::vector<std::string> names() const;
  // Deletes every command of the set now.
  void clear() { commands_.clear(); }

 private:
  Interp* tk_;
  std::vector<Command> commands_;
};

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

  // Registers `fn` as a new Tcl command with a name unique in the process; the handle owns it.
  // Exceptions thrown by `fn` become Tcl errors, which reach Tk's report of background errors
  // when raised in a callback.
  [[nodiscard]] Command create_command(CommandFn fn);
  // Whether a command of this name exists in the interpreter.
  bool command_exists(const std::string& name);
  // How many C++ callbacks are under way, one inside another: more than one means that a handler
  // is waiting (in a dialog, or handling events while it works) while another runs.
  int callbacks_running() const { return callbacks_running_; }

  // Sends the errors of event handlers, timers and commands run by the event loop to `sink`
  // (the message and the Tcl stack) instead of the toolkit's error box.
  void report_background_errors(
      std::function<void(const std::string& message, const std::string& stack)> sink);

  // One-shot timers on the event loop, cancelled when their handle goes; the ids are Tcl's own
  // "after" ids.
  [[nodiscard]] Timer after(int ms, std::function<void()> fn);
  [[nodiscard]] Timer after_idle(std::function<void()> fn);
  // Cancels a pending timer; an unknown or already fired id is ignored.
  void after_cancel(const std::string& id);
  // How many timers are pending.
  size_t pending_timers() const { return timers_.size(); }

  // The interpreter `generation` names, if it is still the live one.
  static Interp* live(Interp* tk, unsigned long generation);
  unsigned long generation() const { return generation_; }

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
  struct Registered;
  friend struct Registered;
  std::string register_command(const char* prefix, CommandFn fn, bool one_shot);
  void delete_command(const std::string& name);
  Timer schedule(const char* kind, int ms, std::function<void()> fn);

  Tcl_Interp* interp_ = nullptr;
  unsigned long generation_ = 0;
  int callbacks_running_ = 0;
  // The interpreter's own handler of background errors.
  std::string bgerror_command_;
  // after id -> the one-shot command it runs
  std::map<std::string, std::string> timers_;
};

}  // namespace paperwren::tk
