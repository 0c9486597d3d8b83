/*
 * Implements Widget handles and the glue that turns C++ callbacks into Tcl scripts. Every method
 * builds a word list for Interp::call, so option values travel as separate words and are never
 * spliced into script text. event_script and command_script register a function with a CommandSet
 * and return a quoted command line for Tk to run.
 */
#include "platform/tk/widget.hpp"

#include <charconv>

namespace paperwren::tk {

namespace {

// Tk substitutes "??" for fields an event does not have; those read as 0.
int to_int(const std::string& text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::vector<std::string> with_options(std::vector<std::string> words, const Options& options) {
  // Pairs are appended in order, e.g. {"pack", ".f"} with {{"-side","left"}} gives pack .f -side
  // left.
  for (const auto& [name, value] : options) {
    words.push_back(name);
    words.push_back(value);
  }
  return words;
}

}  // namespace

Widget Widget::child(const std::string& type, const std::string& name,
                     const Options& options) const {
  // The root "." would otherwise give "..bar": parent "." with name "bar" gives ".bar", and parent
  // ".bar" with name "baz" gives ".bar.baz".
  const std::string path = (path_ == "." ? "" : path_) + "." + name;
  tk_->call(with_options({type, path}, options));
  return Widget(tk_, path);
}

std::string Widget::call(const std::vector<std::string>& words) const {
  // The path goes first, e.g. {"cget","-bg"} runs ".f cget -bg".
  std::vector<std::string> all{path_};
  all.insert(all.end(), words.begin(), words.end());
  return tk_->call(all);
}

void Widget::configure(const Options& options) const {
  tk_->call(with_options({path_, "configure"}, options));
}

std::string Widget::cget(const std::string& option) const { return call({"cget", option}); }

void Widget::pack(const Options& options) const {
  tk_->call(with_options({"pack", path_}, options));
}

void Widget::grid(const Options& options) const {
  tk_->call(with_options({"grid", path_}, options));
}

void Widget::place(const Options& options) const {
  tk_->call(with_options({"place", path_}, options));
}

void Widget::pack_propagate(bool on) const {
  tk_->call({"pack", "propagate", path_, on ? "1" : "0"});
}

std::string event_script(CommandSet& owner, EventHandler handler) {
  const std::string name = owner.add([handler = std::move(handler)](const auto& a) {
    Event e;
    // Fields are read by position in the same order as the percent list below; with fewer than 10
    // arguments the event keeps its zero defaults, and a[9] (%T) is never read.
    if (a.size() >= 10) {
      e.x = to_int(a[0]);
      e.y = to_int(a[1]);
      e.x_root = to_int(a[2]);
      e.y_root = to_int(a[3]);
      e.delta = to_int(a[4]);
      e.state = to_int(a[5]);
      e.button = to_int(a[6]);
      e.widget = a[7];
      e.keysym = a[8];
    }
    // The handler's bool is returned in the Reply beside an empty result string.
    return Reply{"", handler(e)};
  });
  // The percent fields are substituted by Tk before the command runs; each is one list element.
  return owner.tk().quote({name, "%x", "%y", "%X", "%Y", "%D", "%s", "%b", "%W", "%K", "%T"});
}

std::string command_script(CommandSet& owner, std::function<void()> fn) {
  // The command ignores any arguments Tk passes.
  return owner.tk().quote({owner.add([fn = std::move(fn)](const auto&) {
    fn();
    return Reply{};
  })});
}

void Widget::bind(CommandSet& owner, const std::string& sequence, EventHandler handler,
                  bool add) const {
  const std::string script = event_script(owner, std::move(handler));
  // A leading "+" makes Tk add to the existing binding instead of replacing it. Each call
  // registers a new command in owner, even when it replaces a binding.
  tk_->call({"bind", path_, sequence, add ? "+" + script : script});
}

void bind_all(CommandSet& owner, const std::string& sequence, EventHandler handler, bool add) {
  const std::string script = event_script(owner, std::move(handler));
  owner.tk().call({"bind", "all", sequence, add ? "+" + script : script});
}

void Widget::destroy() const { tk_->call({"destroy", path_}); }

bool Widget::exists() const { return tk_->call({"winfo", "exists", path_}) == "1"; }

std::vector<Widget> Widget::children() const {
  std::vector<Widget> out;
  // call_list splits Tk's list of child paths into one handle per child.
  for (auto& p : tk_->call_list({"winfo", "children", path_})) out.emplace_back(tk_, p);
  return out;
}

// Non-numeric text gives 0 through to_int.
int Widget::winfo(const std::string& what) const { return to_int(winfo_text(what)); }

std::string Widget::winfo_text(const std::string& what) const {
  return tk_->call({"winfo", what, path_});
}

}  // namespace paperwren::tk
