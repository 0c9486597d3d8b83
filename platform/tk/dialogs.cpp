#include "platform/tk/dialogs.hpp"

#include <tk.h>

#include <algorithm>
#include <memory>

#include "platform/tk/widget.hpp"
#include "platform/tk/window_identity.hpp"

namespace paperwren::tk {

namespace {

constexpr std::chrono::milliseconds PROMPT_GRAB_PATIENCE{5000};

}  // namespace

namespace {

// Whether the display's input focus is on a window of this application or on none (the root
// window, where it falls when the window that had it closes): either way no other application
// holds it. Where the focus follows the pointer (a bare display, and the toolkit itself hands it
// back so when the pointer leaves a window it took the focus in), it is the window under the
// pointer that has it.
bool focus_is_free_or_ours(Interp& tk) {
  Tk_Window main = Tk_MainWindow(tk.raw());
  if (!main) return false;
  Display* display = Tk_Display(main);
  const Window root = RootWindow(display, Tk_ScreenNumber(main));
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == PointerRoot) {
    Window pointer_root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(display, root, &pointer_root, &child, &root_x, &root_y, &x, &y, &buttons) ||
        pointer_root != root) {
      return false;  // on another screen
    }
    focus = child;
  }
  if (focus == None || focus == root) return true;
  return Tk_IdToWindow(display, focus) != nullptr;
}

void return_focus_to_grab(Interp& tk) {
  if (!tk.root_exists()) return;
  const std::string grab = tk.call({"grab", "current"});
  if (grab.empty() || tk.call({"winfo", "exists", grab}) != "1" ||
      tk.call({"winfo", "ismapped", grab}) != "1") {
    return;
  }
  const std::string top = tk.call({"winfo", "toplevel", grab});
  const std::string focus = tk.call({"focus"});
  if (focus.empty()) {
    if (!focus_is_free_or_ours(tk)) return;
  } else if (tk.call({"winfo", "toplevel", focus}) == top) {
    return;
  }
  // The control the dialog gave the focus to. Until it has named one the toolkit names the dialog
  // itself, and gives the focus as the dialog maps.
  const std::string target = tk.call({"focus", "-lastfor", top});
  if (target.empty() || target == top || tk.call({"winfo", "exists", target}) != "1" ||
      tk.call({"winfo", "toplevel", target}) != top) {
    return;
  }
  tk.call({"focus", "-force", target});
}

}  // namespace

void keep_focus_in_dialogs(CommandSet& commands) {
  Interp& tk = commands.tk();
  // One look once the focus events of a change have all arrived (out of one window, into another).
  auto pending = std::make_shared<Timer>();
  const EventHandler look = [&tk, pending](const Event&) {
    if (!pending->active()) {
      *pending = tk.after(30, [&tk, weak = std::weak_ptr<Timer>(pending)] {
        if (auto timer = weak.lock()) timer->cancel();
        return_focus_to_grab(tk);
      });
    }
    return false;
  };
  bind_all(commands, "<FocusIn>", look, true);
  bind_all(commands, "<FocusOut>", look, true);
  // A dialog shown while no window has the focus asks for it in vain where no window manager
  // hands it out.
  bind_all(commands, "<Map>", look, true);
}

void center_over(Interp& tk, const std::string& win, const std::string& over, int width,
                 int height) {
  tk.call({"update", "idletasks"});
  const bool sized = width > 0 && height > 0;
  if (!sized) {
    width = std::stoi(tk.call({"winfo", "reqwidth", win}));
    height = std::stoi(tk.call({"winfo", "reqheight", win}));
  }
  const int over_x = std::stoi(tk.call({"winfo", "rootx", over}));
  const int over_y = std::stoi(tk.call({"winfo", "rooty", over}));
  const int over_w = std::stoi(tk.call({"winfo", "width", over}));
  const int over_h = std::stoi(tk.call({"winfo", "height", over}));
  const int screen_w = std::stoi(tk.call({"winfo", "screenwidth", win}));
  const int screen_h = std::stoi(tk.call({"winfo", "screenheight", win}));
  const int x = std::clamp(over_x + (over_w - width) / 2, 0, std::max(0, screen_w - width));
  const int y = std::clamp(over_y + (over_h - height) / 2, 0, std::max(0, screen_h - height));
  const std::string place = "+" + std::to_string(x) + "+" + std::to_string(y);
  tk.call({"wm", "geometry", win,
           sized ? std::to_string(width) + "x" + std::to_string(height) + place : place});
}

bool cancel_file_dialog(Interp& tk) {
  bool cancelled = false;
  for (const auto& w : tk.call_list({"winfo", "children", "."})) {
    // The toolkit keeps its file dialog, withdrawn, for the next time.
    if (tk.call({"winfo", "class", w}) != "TkFDialog" || tk.call({"winfo", "ismapped", w}) != "1")
      continue;
    tk.call({"::tk::dialog::file::CancelCmd", w});
    cancelled = true;
  }
  return cancelled;
}

std::vector<std::string> TkDialogs::file_words(const char* command,
                                               const FileDialogOptions& options) {
  std::vector<std::string> words{command, "-parent", parent_};
  if (!options.title.empty()) words.insert(words.end(), {"-title", options.title});
  if (!options.file_types.empty()) {
    std::vector<std::string> entries;
    for (const auto& [label, pattern] : options.file_types)
      entries.push_back(tk_.quote({label, pattern}));
    words.insert(words.end(), {"-filetypes", tk_.quote(entries)});
  }
  if (!options.default_extension.empty()) {
    words.insert(words.end(), {"-defaultextension", options.default_extension});
  }
  return words;
}

std::string TkDialogs::open_file(const FileDialogOptions& options) {
  return tk_.call(file_words("tk_getOpenFile", options));
}

std::string TkDialogs::save_file(const FileDialogOptions& options) {
  return tk_.call(file_words("tk_getSaveFile", options));
}

std::string TkDialogs::message_box(const std::string& icon, const std::string& type,
                                   const std::string& title, const std::string& text,
                                   const std::string& default_button) {
  std::vector<std::string> words{
      "tk_messageBox", "-parent", parent_,    "-icon", icon, "-type", type,
      "-title",        title,     "-message", text};
  if (!default_button.empty()) words.insert(words.end(), {"-default", default_button});
  return tk_.call(words);
}

void TkDialogs::show_error(const std::string& title, const std::string& text) {
  message_box("error", "ok", title, text);
}

void TkDialogs::show_info(const std::string& title, const std::string& text) {
  message_box("info", "ok", title, text);
}

void TkDialogs::show_warning(const std::string& title, const std::string& text) {
  message_box("warning", "ok", title, text);
}

bool TkDialogs::ask_yes_no(const std::string& title, const std::string& text, bool default_no) {
  return message_box("question", "yesno", title, text, default_no ? "no" : "") == "yes";
}

std::optional<std::string> TkDialogs::choose_color(const std::string& initial,
                                                   const std::string& title) {
  std::vector<std::string> words{"tk_chooseColor", "-parent", parent_, "-title", title};
  if (!initial.empty()) words.insert(words.end(), {"-initialcolor", initial});
  std::string colour = tk_.call(words);
  if (colour.empty()) return std::nullopt;
  return colour;
}

// Tk has no one-line prompt: a small modal Toplevel with an entry, OK and Cancel.
std::optional<std::string> TkDialogs::ask_string(const std::string& title,
                                                 const std::string& prompt, bool masked,
                                                 const std::string& initial) {
  Widget parent(&tk_, parent_);
  const std::string name = "paperwren_prompt";
  // A second request while the prompt is open (a second click before the grab took hold) is
  // no new question: the open prompt stays in front and this request counts as cancelled.
  if (Widget open(&tk_, (parent_ == "." ? "" : parent_) + "." + name); open.exists()) {
    tk_.call({"raise", open.path()});
    return std::nullopt;
  }
  Widget top = program_toplevel(parent, name);
  top.tk().call({"wm", "title", top.path(), title});
  top.tk().call({"wm", "transient", top.path(), parent_});
  top.tk().call({"wm", "resizable", top.path(), "0", "0"});
  top.child("label", "text", {{"-text", prompt}, {"-anchor", "w"}, {"-justify", "left"}})
      .pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", "10 4"}});
  const std::string variable = "::paperwren_prompt_value";
  tk_.set_var(variable, initial);
  Widget entry = top.child("entry", "entry", {{"-textvariable", variable}, {"-width", "32"}});
  if (masked) entry.configure({{"-show", "*"}});
  entry.pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", "4"}});

  std::optional<std::string> answer;
  auto accept = [&] {
    answer = tk_.get_var(variable);
    top.destroy();
  };
  auto cancel = [&] { top.destroy(); };
  // The callbacks refer to this frame's locals: their commands go with it.
  CommandSet commands(tk_);
  Widget buttons = top.child("frame", "buttons");
  buttons.pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", "8 12"}});
  const std::string ok_cmd = command_script(commands, accept);
  const std::string cancel_cmd = command_script(commands, cancel);
  // Made in the order they read, left to right, which is the order Tab follows; packed from the
  // right edge inwards.
  Widget ok =
      buttons.child("button", "ok", {{"-text", "OK"}, {"-width", "8"}, {"-command", ok_cmd}});
  buttons
      .child("button", "cancel", {{"-text", "Cancel"}, {"-width", "8"}, {"-command", cancel_cmd}})
      .pack({{"-side", "right"}});
  ok.pack({{"-side", "right"}, {"-padx", "0 6"}});
  entry.bind(commands, "<Return>", [&](const Event&) {
    accept();
    return true;
  });
  // On the toplevel's own tag, which every control inside carries: Escape cancels from each.
  top.bind(commands, "<Escape>", [&](const Event&) {
    cancel();
    return true;
  });
  tk_.call({"wm", "protocol", top.path(), "WM_DELETE_WINDOW", cancel_cmd});
  entry.call({"selection", "range", "0", "end"});
  entry.call({"icursor", "end"});
  // Over the window it belongs to, also where no window manager places it.
  tk_.call({"wm", "withdraw", top.path()});
  center_over(tk_, top.path(), parent_);
  tk_.call({"wm", "deiconify", top.path()});
  tk_.call({"focus", entry.path()});
  // The prompt is modal or not at all: without the grab it closes as if cancelled.
  if (!tk_.grab_when_shown(top.path(), PROMPT_GRAB_PATIENCE)) {
    if (top.exists()) top.destroy();
  } else {
    // Forced, so the keys come here also where no window manager hands out the focus.
    tk_.call({"focus", "-force", entry.path()});
    tk_.call({"tkwait", "window", top.path()});
  }
  tk_.set_var(variable, "");
  return answer;
}

}  // namespace paperwren::tk
