/*
 * Wraps the one Tcl interpreter with Tk loaded. Its C++ callbacks become Tcl commands backed by
 * heap Registered records, and one-shot timers are one-shot commands scheduled with Tcl "after",
 * tracked in timers_ by after id. Command and Timer handles store the interpreter pointer and its
 * generation, and act only while Interp::live confirms both against g_current. grab_when_shown
 * holds back input events while it polls for a grab, and the loop helpers drive Tcl_DoOneEvent.
 */
#include "platform/tk/interp.hpp"

#include <tcl.h>
#include <tk.h>

#include <exception>
#include <memory>
#include <thread>

namespace paperwren::tk {

namespace {

// Set only once Tk has started and cleared in the destructor; live() compares it together with the
// generation.
Interp* g_current = nullptr;

// Owns a reference to a Tcl object for the length of one call.
class ObjRef {
 public:
  // New Tcl objects start with a reference count of zero, so holding one reference here makes the
  // destructor free the object at scope end.
  explicit ObjRef(Tcl_Obj* obj) : obj_(obj) { Tcl_IncrRefCount(obj_); }
  ~ObjRef() { Tcl_DecrRefCount(obj_); }
  ObjRef(const ObjRef&) = delete;
  ObjRef& operator=(const ObjRef&) = delete;
  Tcl_Obj* get() const { return obj_; }

 private:
  Tcl_Obj* obj_;
};

// The explicit length keeps embedded NUL bytes instead of ending the string at the first one.
Tcl_Obj* new_string(const std::string& s) {
  return Tcl_NewStringObj(s.data(), static_cast<int>(s.size()));
}

std::string to_string(Tcl_Obj* obj) {
  int length = 0;
  const char* bytes = Tcl_GetStringFromObj(obj, &length);
  return std::string(bytes, static_cast<size_t>(length));
}

// The appended elements are owned by the list; the list itself is returned unreferenced, so the
// caller must hold it, as quote() does with ObjRef.
Tcl_Obj* new_list(const std::vector<std::string>& words) {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  for (const auto& w : words) Tcl_ListObjAppendElement(nullptr, list, new_string(w));
  return list;
}

}  // namespace

// Client data of one Tcl command; freed by release() when Tcl deletes the command, or by invoke()
// when the last nested call returns after that.
struct Interp::Registered {
  Interp* owner;
  std::string name;
  CommandFn fn;
  bool one_shot = false;
  // Calls under way; a command deleted meanwhile is freed when the last returns, so that its
  // function (and what it captured) stays alive while it runs.
  int running = 0;
  bool released = false;

  // objv[0] is the command name, so a Tcl call "::paperwren_cb3 a b" hands fn the args {"a", "b"}.
  static int invoke(ClientData data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    auto* self = static_cast<Registered*>(data);
    std::vector<std::string> args;
    args.reserve(static_cast<size_t>(objc > 0 ? objc - 1 : 0));
    for (int i = 1; i < objc; ++i) args.push_back(to_string(objv[i]));
    // Counted before the one-shot deletion below, so release() then only marks the record and does
    // not free it under this call.
    ++self->running;
    Interp* owner = self->owner;
    ++owner->callbacks_running_;
    // A one-shot command removes itself first.
    if (self->one_shot) self->owner->delete_command(self->name);
    // Stays TCL_ERROR when fn throws, so the exception text becomes the Tcl error result.
    int code = TCL_ERROR;
    try {
      Reply reply = self->fn(args);
      Tcl_SetObjResult(interp, new_string(reply.value));
      code = reply.stop ? TCL_BREAK : TCL_OK;
    } catch (const std::exception& e) {
      Tcl_SetObjResult(interp, new_string(e.what()));
    } catch (...) {
      Tcl_SetObjResult(interp, new_string("unknown error in a window callback"));
    }
    --owner->callbacks_running_;
    // Frees the record only when Tcl has already deleted the command and no nested call of it is
    // still running.
    if (--self->running == 0 && self->released) delete self;
    return code;
  }

  static void release(ClientData data) {
    auto* self = static_cast<Registered*>(data);
    self->released = true;
    if (self->running == 0) delete self;
  }
};

namespace {
// Names and generations are unique in the process, so a handle left from an earlier interpreter
// can never delete a command or cancel a timer of a later one.
unsigned long g_next_name = 0;
// Pre-incremented, so the first interpreter is generation 1.
unsigned long g_next_generation = 0;
}  // namespace

// The source is left with no interpreter and no name, so its destructor deletes nothing.
Command::Command(Command&& other) noexcept
    : tk_(std::exchange(other.tk_, nullptr)),
      generation_(other.generation_),
      name_(std::move(other.name_)) {
  other.name_.clear();
}

Command& Command::operator=(Command&& other) noexcept {
  if (this != &other) {
    // The command this handle held is deleted before it takes over the other's.
    reset();
    tk_ = std::exchange(other.tk_, nullptr);
    generation_ = other.generation_;
    name_ = std::move(other.name_);
    other.name_.clear();
  }
  return *this;
}

void Command::reset() {
  // Tcl_DeleteCommand runs Registered::release, which frees the record now or after its running
  // calls.
  if (Interp* tk = Interp::live(tk_, generation_); tk && !name_.empty()) {
    Tcl_DeleteCommand(tk->raw(), name_.c_str());
  }
  tk_ = nullptr;
  name_.clear();
}

Timer::Timer(Timer&& other) noexcept
    : tk_(std::exchange(other.tk_, nullptr)),
      generation_(other.generation_),
      id_(std::move(other.id_)) {
  other.id_.clear();
}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    tk_ = std::exchange(other.tk_, nullptr);
    generation_ = other.generation_;
    id_ = std::move(other.id_);
    other.id_.clear();
  }
  return *this;
}

void Timer::cancel() {
  // after_cancel ignores ids no longer in timers_, so a timer that already fired is not cancelled
  // twice.
  if (Interp* tk = Interp::live(tk_, generation_); tk && !id_.empty()) tk->after_cancel(id_);
  tk_ = nullptr;
  id_.clear();
}

std::string CommandSet::add(CommandFn fn) { return keep(tk_->create_command(std::move(fn))); }

std::string CommandSet::keep(Command command) {
  commands_.push_back(std::move(command));
  return commands_.back().name();
}

std::vector<std::string> CommandSet::names() const {
  std::vector<std::string> out;
  for (const auto& c : commands_) out.push_back(c.name());
  return out;
}

// Only one interpreter may exist at a time. On failure, Tk's message is read before the
// interpreter is deleted, and g_current stays unset.
Interp::Interp() {
  if (g_current) throw TkError("A Tk interpreter already exists in this process.");
  Tcl_FindExecutable(nullptr);
  interp_ = Tcl_CreateInterp();
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    std::string message = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    throw TkError("Tk could not start: " + message);
  }
  generation_ = ++g_next_generation;
  g_current = this;
}

// The root is destroyed while the interpreter still runs, and its errors are ignored. Pending
// after events are then cancelled before Tcl_DeleteInterp, which deletes the remaining commands
// through release(). Handles left over then see g_current cleared and do nothing.
Interp::~Interp() {
  if (root_exists()) {
    try {
      call({"destroy", "."});
    } catch (const TkError&) {
    }
  }
  for (const auto& [id, command] : timers_) {
    // These objects start unreferenced, so they are held across the evaluation and released after
    // it.
    Tcl_Obj* words[] = {Tcl_NewStringObj("after", -1), Tcl_NewStringObj("cancel", -1),
                        new_string(id)};
    for (auto* w : words) Tcl_IncrRefCount(w);
    Tcl_EvalObjv(interp_, 3, words, TCL_EVAL_GLOBAL);
    for (auto* w : words) Tcl_DecrRefCount(w);
  }
  Tcl_DeleteInterp(interp_);
  g_current = nullptr;
}

Interp* Interp::current() { return g_current; }

Interp* Interp::live(Interp* tk, unsigned long generation) {
  return tk && tk == g_current && tk->generation_ == generation ? tk : nullptr;
}

// Each word is its own object, so no substitution applies. For example, a file name holding "$x
// [y]" arrives unchanged.
std::string Interp::call(const std::vector<std::string>& words) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const auto& w : words) {
    objs.push_back(new_string(w));
    Tcl_IncrRefCount(objs.back());
  }
  const int code =
      Tcl_EvalObjv(interp_, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (auto* o : objs) Tcl_DecrRefCount(o);
  // On TCL_ERROR the interpreter's result is the error message.
  std::string result = to_string(Tcl_GetObjResult(interp_));
  if (code == TCL_ERROR) throw TkError(result);
  return result;
}

std::vector<std::string> Interp::call_list(const std::vector<std::string>& words) {
  return split_list(call(words));
}

// Tcl's list form braces words that need it, so {"puts", "a b"} gives "puts {a b}".
std::string Interp::quote(const std::vector<std::string>& words) {
  ObjRef list(new_list(words));
  return to_string(list.get());
}

std::vector<std::string> Interp::split_list(const std::string& list) {
  ObjRef obj(new_string(list));
  int count = 0;
  Tcl_Obj** items = nullptr;
  // A malformed list, such as one with an unbalanced brace, throws with Tcl's message.
  if (Tcl_ListObjGetElements(interp_, obj.get(), &count, &items) != TCL_OK) {
    throw TkError(Tcl_GetStringResult(interp_));
  }
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(to_string(items[i]));
  return out;
}

// The names come from a counter shared by the process, such as "::paperwren_cb7". From here Tcl
// owns the record through its delete proc.
std::string Interp::register_command(const char* prefix, CommandFn fn, bool one_shot) {
  auto* command = new Registered{this, prefix + std::to_string(++g_next_name), std::move(fn)};
  command->one_shot = one_shot;
  Tcl_CreateObjCommand(interp_, command->name.c_str(), &Registered::invoke, command,
                       &Registered::release);
  return command->name;
}

Command Interp::create_command(CommandFn fn) {
  return Command(this, generation_, register_command("::paperwren_cb", std::move(fn), false));
}

bool Interp::command_exists(const std::string& name) {
  Tcl_CmdInfo info;
  return Tcl_GetCommandInfo(interp_, name.c_str(), &info) != 0;
}

void Interp::delete_command(const std::string& name) { Tcl_DeleteCommand(interp_, name.c_str()); }

void Interp::report_background_errors(
    std::function<void(const std::string&, const std::string&)> sink) {
  // Deleting the earlier command leaves a single handler when the sink is replaced.
  if (!bgerror_command_.empty()) delete_command(bgerror_command_);
  bgerror_command_ = register_command(
      "::paperwren_bgerror",
      [this, sink = std::move(sink)](const std::vector<std::string>& args) {
        // Tcl passes the message and the options dictionary; when -errorinfo cannot be read, the
        // stack stays empty.
        const std::string message = args.empty() ? std::string() : args[0];
        std::string stack;
        if (args.size() > 1) {
          try {
            stack = call({"dict", "get", args[1], "-errorinfo"});
          } catch (const TkError&) {
          }
        }
        sink(message, stack);
        return Reply{};
      },
      false);
  // An empty path names this interpreter itself.
  call({"interp", "bgerror", "", bgerror_command_});
}

// The after id exists only once "after" returns, yet the command must know it to erase its entry,
// hence the shared holder. If "after" fails, the command is deleted and the error rethrown.
Timer Interp::schedule(const char* kind, int ms, std::function<void()> fn) {
  auto id_holder = std::make_shared<std::string>();
  const std::string name = register_command(
      "::paperwren_timer",
      [this, id_holder, fn = std::move(fn)](const std::vector<std::string>&) {
        // The entry goes before fn runs, so a later cancel finds nothing, and fn may schedule new
        // timers freely.
        timers_.erase(*id_holder);
        fn();
        return Reply{};
      },
      true);
  std::string id;
  try {
    // The call is "after idle name" for idle timers and "after 250 name" for a 250 ms delay.
    id = kind ? call({"after", kind, name}) : call({"after", std::to_string(ms), name});
  } catch (...) {
    delete_command(name);
    throw;
  }
  *id_holder = id;
  timers_[id] = name;
  return Timer(this, generation_, id);
}

Timer Interp::after(int ms, std::function<void()> fn) {
  // A negative delay is clamped to 0.
  return schedule(nullptr, ms < 0 ? 0 : ms, std::move(fn));
}

Timer Interp::after_idle(std::function<void()> fn) { return schedule("idle", 0, std::move(fn)); }

// An error from "after cancel" is ignored; the map entry and the one-shot command are removed
// regardless.
void Interp::after_cancel(const std::string& id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  const std::string name = it->second;
  timers_.erase(it);
  try {
    call({"after", "cancel", id});
  } catch (const TkError&) {
  }
  delete_command(name);
}

void Interp::set_var(const std::string& name, const std::string& value) {
  // Sets a global only; Tcl's error, such as when the name is an array, is thrown.
  ObjRef obj(new_string(value));
  if (!Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, obj.get(),
                     TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG)) {
    throw TkError(Tcl_GetStringResult(interp_));
  }
}

std::string Interp::get_var(const std::string& name) const {
  // Throws on an unset variable.
  Tcl_Obj* obj = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (!obj) throw TkError(Tcl_GetStringResult(interp_));
  return to_string(obj);
}

namespace {

// Holds back pointer and key input while a dialog waits for its grab.
Tk_RestrictAction defer_input(ClientData, XEvent* event) {
  // Deferred events stay queued and are handled once the restriction is lifted.
  switch (event->type) {
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case KeyPress:
    case KeyRelease:
      return TK_DEFER_EVENT;
    default:
      return TK_PROCESS_EVENT;
  }
}

}  // namespace

// Reads the button state from the root window of the main window's screen. It gives false with no
// main window, or when XQueryPointer fails because the pointer is on another screen.
bool Interp::pointer_buttons_held() const {
  Tk_Window main = Tk_MainWindow(interp_);
  if (!main) return false;
  Display* display = Tk_Display(main);
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, RootWindow(display, Tk_ScreenNumber(main)), &root, &child, &root_x,
                     &root_y, &x, &y, &mask)) {
    return false;
  }
  return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

// With a patience of 500 ms, the loop tries until 500 ms have passed, then keeps trying only while
// a button is held. It stops at 60.5 s at the latest, or as soon as the window no longer exists.
bool Interp::grab_when_shown(const std::string& path, std::chrono::milliseconds patience) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  // A button held forever must not hold the dialog forever either.
  const auto hard_limit = give_up + std::chrono::seconds(60);
  ClientData previous = nullptr;
  // The earlier restriction is saved and put back after the loop, so an outer one survives.
  Tk_RestrictProc* previous_proc = Tk_RestrictEvents(defer_input, nullptr, &previous);
  bool grabbed = false;
  for (;;) {
    if (call({"winfo", "exists", path}) != "1") break;
    if (call({"winfo", "viewable", path}) == "1") {
      try {
        call({"grab", "set", path});
        grabbed = true;
        break;
      } catch (const TkError&) {
        // Another client holds the pointer, or the held button's own grab is in the way.
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= hard_limit || (now >= give_up && !pointer_buttons_held())) break;
    // Only window and idle events run here, not timers or file events. When none is pending, the
    // loop sleeps 5 ms instead of spinning.
    if (!Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  Tk_RestrictEvents(previous_proc, previous, &previous);
  return grabbed;
}

// Blocks inside Tcl_DoOneEvent until an event arrives.
void Interp::mainloop() {
  while (Tk_GetNumMainWindows() > 0) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

void Interp::update() {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
  }
}

// Sleeps 2 ms whenever nothing is pending; the final update drains whatever arrived at the end.
void Interp::pump(std::chrono::milliseconds duration) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  update();
}

// Both checks are needed: another interpreter's main window, or none at all, makes this false.
bool Interp::root_exists() const {
  return Tk_GetNumMainWindows() > 0 && Tk_MainWindow(interp_) != nullptr;
}

}  // namespace paperwren::tk
