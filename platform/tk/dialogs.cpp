#include "platform/tk/dialogs.hpp"

#include "platform/tk/widget.hpp"
#include "platform/tk/window_identity.hpp"

namespace paperwren::tk {

namespace {

constexpr std::chrono::milliseconds PROMPT_GRAB_PATIENCE{5000};

}  // namespace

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
  buttons
      .child("button", "cancel", {{"-text", "Cancel"}, {"-width", "8"}, {"-command", cancel_cmd}})
      .pack({{"-side", "right"}});
  buttons.child("button", "ok", {{"-text", "OK"}, {"-width", "8"}, {"-command", ok_cmd}})
      .pack({{"-side", "right"}, {"-padx", "0 6"}});
  entry.bind(commands, "<Return>", [&](const Event&) {
    accept();
    return true;
  });
  entry.bind(commands, "<Escape>", [&](const Event&) {
    cancel();
    return true;
  });
  tk_.call({"wm", "protocol", top.path(), "WM_DELETE_WINDOW", cancel_cmd});
  entry.call({"selection", "range", "0", "end"});
  entry.call({"icursor", "end"});
  tk_.call({"focus", entry.path()});
  // The prompt is modal or not at all: without the grab it closes as if cancelled.
  if (!tk_.grab_when_shown(top.path(), PROMPT_GRAB_PATIENCE)) {
    if (top.exists()) top.destroy();
  } else {
    tk_.call({"tkwait", "window", top.path()});
  }
  tk_.set_var(variable, "");
  return answer;
}

}  // namespace paperwren::tk
