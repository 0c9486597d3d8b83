// The properties side panel: the tool heading, the panel that scrolls inside a short window,
// the form and signature buttons and the quick tips.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/look.hpp"
#include "app/ui_scale.hpp"

namespace paperwren {

namespace {

constexpr const char* QUICK_TIPS =
    "\u2022 Form Fields: click a field directly on the PDF to type or check it\n"
    "\u2022 Fill Form Fields: opens every detected field in one list\n"
    "\u2022 Text Box: drag a box, type, then double-click it to edit\n"
    "\u2022 Draw: hold the mouse and write naturally\n"
    "\u2022 Highlight: drag across the area you want highlighted\n"
    "\u2022 Signature / Checkbox: press, drag into place, release\n"
    "\u2022 Redact: mark in red, then use Apply Redactions\n"
    "\u2022 Ctrl+mouse-wheel zooms \u2022 Ctrl+Z / Ctrl+Y undo/redo";

// The panel's heading, the tool's name under it and the frame the tool's properties go in.
struct SideHeading {
  tk::Widget tool_title;
  tk::Widget prop;
};

SideHeading build_side_heading(const tk::Widget& side, const std::string& in, const char* bg) {
  side.child("label", "heading",
             {{"-text", "Tool Properties"},
              {"-bg", bg},
              {"-fg", look::TEXT},
              {"-font", look::ui_font(15, "bold")}})
      .pack({{"-in", in}, {"-anchor", "w"}, {"-padx", "16"}, {"-pady", "16 5"}});
  SideHeading heading;
  heading.tool_title = side.child("label", "tool_title",
                                  {{"-text", "Select a tool"},
                                   {"-bg", bg},
                                   {"-fg", look::ACCENT},
                                   {"-font", look::ui_font(11, "bold")}});
  heading.tool_title.pack({{"-in", in}, {"-anchor", "w"}, {"-padx", "16"}, {"-pady", "0 10"}});
  heading.prop = side.child("frame", "prop",
                            {{"-bg", look::PROPS_BG},
                             {"-highlightthickness", "1"},
                             {"-highlightbackground", look::BORDER},
                             {"-highlightcolor", look::BORDER}});
  heading.prop.pack({{"-in", in}, {"-fill", "x"}, {"-padx", "12"}, {"-pady", "4"}});
  return heading;
}

void build_quick_tips(const tk::Widget& side, const std::string& in, const char* bg) {
  tk::Interp& tk = side.tk();
  side.child("label", "tips_heading",
             {{"-text", "Quick Tips"},
              {"-bg", bg},
              {"-fg", look::TEXT},
              {"-font", look::ui_font(12, "bold")}})
      .pack({{"-in", in}, {"-anchor", "w"}, {"-padx", "16"}, {"-pady", "18 6"}});
  side.child("label", "tips",
             {{"-text", QUICK_TIPS},
              {"-bg", bg},
              {"-fg", look::TIPS_FG},
              {"-font", look::SMALL},
              {"-justify", "left"},
              {"-wraplength", std::to_string(scaled(tk, 292))}})
      .pack({{"-in", in}, {"-anchor", "w"}, {"-padx", "16"}});
}

void build_side_buttons(const tk::Widget& side, const std::string& in, tk::CommandSet& commands,
                        std::function<void()> fill_forms, std::function<void()> import_signature) {
  side.child("button", "fill_forms",
             look::flat_button(look::ACCENT, look::ON_ACCENT,
                               {{"-text", "Fill Form Fields"},
                                {"-command", tk::command_script(commands, std::move(fill_forms))},
                                {"-pady", "11"},
                                {"-font", look::ui_font(9, "bold")}}))
      .pack({{"-in", in}, {"-fill", "x"}, {"-padx", "15"}, {"-pady", "20 5"}});
  side.child("button", "import_signature",
             look::flat_button(
                 look::BUTTON_BG, look::TEXT,
                 {{"-text", "Import Signature"},
                  {"-command", tk::command_script(commands, std::move(import_signature))},
                  {"-pady", "10"}}))
      .pack({{"-in", in}, {"-fill", "x"}, {"-padx", "15"}, {"-pady", "5"}});
}

// The scroll bar a short window shows beside the panel; `scroll` takes its commands, and with
// none refits the content whenever the panel or its content changes size.
tk::Widget build_side_scroll(const tk::Widget& side, const tk::Widget& body, const char* bg,
                             tk::CommandSet& commands,
                             std::function<void(const std::vector<std::string>&)> scroll) {
  tk::Widget bar = side.child("scrollbar", "vbar",
                              {{"-orient", "vertical"},
                               {"-width", std::to_string(scaled(side.tk(), 10))},
                               {"-bg", look::SCROLL_BAR},
                               {"-activebackground", look::SCROLL_ACTIVE},
                               {"-troughcolor", bg},
                               {"-bd", "0"},
                               {"-highlightthickness", "0"},
                               {"-command", commands.add([scroll](const auto& args) {
                                  scroll(args);
                                  return tk::Reply{};
                                })}});
  for (const tk::Widget* w : {&side, &body}) {
    w->bind(commands, "<Configure>", [scroll](const tk::Event&) {
      scroll({});
      return false;
    });
  }
  return bar;
}

}  // namespace

void App::build_side_panel(const tk::Widget& main) {
  const char* bg = look::SIDE_BG;
  tk::Widget side =
      main.child("frame", "side", {{"-bg", bg}, {"-width", std::to_string(scaled(tk_, 320))}});
  side.pack({{"-side", "right"}, {"-fill", "y"}});
  side.pack_propagate(false);
  // The panel's widgets stay children of `side` but are packed into `body`, which slides up and
  // down inside the fixed panel when a short window cannot show all of it.
  side_body_ = side.child("frame", "body", {{"-bg", bg}});
  side_body_.place({{"-x", "0"}, {"-y", "0"}, {"-relwidth", "1"}});
  const std::string in = side_body_.path();
  SideHeading heading = build_side_heading(side, in, bg);
  tool_title_ = heading.tool_title;
  prop_ = heading.prop;

  settings_ = std::make_unique<ToolSettings>(tk_);
  rebuild_properties("select");

  build_quick_tips(side, in, bg);
  build_side_buttons(
      side, in, commands_, [this] { forms(); },
      [this] {
        import_sig();
        rebuild_properties();
      });
  side_bar_ =
      build_side_scroll(side, side_body_, bg, commands_,
                        [this](const std::vector<std::string>& args) { scroll_side(args); });
}

// Keeps the side panel's content within reach: with `args` of a scroll bar ("moveto f",
// "scroll n units|pages") it moves the content, with none it only fits it to the panel again.
void App::scroll_side(const std::vector<std::string>& args) {
  const tk::Widget side(&tk_, side_body_.path().substr(0, side_body_.path().rfind('.')));
  const int shown = side.winfo("height");
  const int whole = side_body_.winfo("reqheight");
  const int hidden = std::max(0, whole - shown);
  int offset = side_offset_;
  if (args.size() >= 2 && args[0] == "moveto") {
    offset = static_cast<int>(std::stod(args[1]) * whole);
  } else if (args.size() >= 3 && args[0] == "scroll") {
    offset += std::stoi(args[1]) * (args[2] == "pages" ? std::max(1, shown - 40) : 30);
  }
  side_offset_ = std::clamp(offset, 0, hidden);
  side_body_.place({{"-x", "0"}, {"-y", std::to_string(-side_offset_)}, {"-relwidth", "1"}});
  if (hidden == 0) {
    tk_.call({"place", "forget", side_bar_.path()});
    return;
  }
  // Over the right-hand padding, so the content keeps its width.
  side_bar_.place(
      {{"-relx", "1"}, {"-x", std::to_string(-scaled(tk_, 10))}, {"-y", "0"}, {"-relheight", "1"}});
  tk_.call({"raise", side_bar_.path()});
  side_bar_.call({"set", std::to_string(static_cast<double>(side_offset_) / whole),
                  std::to_string(static_cast<double>(side_offset_ + shown) / whole)});
}

bool App::side_panel_scrolls() const {
  return side_bar_.valid() && tk_.call({"winfo", "ismapped", side_bar_.path()}) == "1";
}

}  // namespace paperwren
