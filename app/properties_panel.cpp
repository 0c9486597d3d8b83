/*
 * Lays out the properties panel that the side panel shows for a tool. PropertiesPanel's helpers
 * make captions, spin boxes, buttons and notes as named children of the panel frame, placed either
 * by grid row or stacked by pack. App::rebuild_properties empties the frame, clears the panel's
 * command set and hands a fresh PropertiesPanel to the chosen tool's panel method, or shows the
 * no-settings note when no tool is found.
 */
#include "app/properties_panel.hpp"

#include "app/app.hpp"
#include "app/look.hpp"
#include "app/tools/tool.hpp"
#include "app/ui_scale.hpp"

namespace paperwren {

namespace {

// What a spin box accepts while typing: nothing, or up to three digits whose number does not
// pass the maximum. A number below the minimum can still grow into a valid one; reading takes
// the default for it.
constexpr const char* SETTING_CHECK =
    "proc ::paperwren_setting_ok {typed max} {"
    " expr {[regexp {^[0-9]{0,3}$} $typed] && ($typed eq {} || [scan $typed %d] <= $max)} }";

}  // namespace

// The widget name includes the row, so captions on different rows are separate children of the
// frame.
void PropertiesPanel::label(const std::string& text, int row) const {
  frame_
      .child("label", "caption" + std::to_string(row),
             {{"-text", text},
              {"-bg", look::PROPS_BG},
              {"-fg", look::PROPS_LABEL_FG},
              {"-font", look::SMALL}})
      .grid({{"-row", std::to_string(row)},
             {"-column", "0"},
             {"-sticky", "w"},
             {"-padx", "12"},
             {"-pady", "9"}});
}

void PropertiesPanel::spinbox(const std::string& name, int from, int to, const TkVar& var,
                              int row) const {
  // Defines the Tcl check proc on every call; Tcl's proc replaces an existing one of the same
  // name, so repeated spin boxes redefine it with the same body.
  tk_.call({"eval", SETTING_CHECK});
  // %P is the text as it would be after the key; with `to` 72, typing "7" is accepted, "80" is
  // refused as above 72, and "1234" is refused for its fourth digit.
  frame_
      .child("spinbox", name,
             {{"-from", std::to_string(from)},
              {"-to", std::to_string(to)},
              {"-textvariable", var.name()},
              {"-width", "8"},
              {"-validate", "key"},
              {"-validatecommand", "::paperwren_setting_ok %P " + std::to_string(to)}})
      .grid({{"-row", std::to_string(row)}, {"-column", "1"}, {"-padx", "8"}});
}

void PropertiesPanel::color_button(std::function<void()> command, int row) const {
  frame_
      .child("button", "color",
             {{"-text", "Choose Color"},
              {"-command", tk::command_script(commands_, std::move(command))},
              {"-bg", look::BUTTON_BG},
              {"-fg", look::TEXT},
              {"-bd", "0"}})
      .grid({{"-row", std::to_string(row)}, {"-column", "1"}, {"-sticky", "ew"}, {"-padx", "8"}});
}

void PropertiesPanel::grid_note(const std::string& text, int row, bool wrap) const {
  tk::Options options{{"-text", text}, {"-bg", look::PROPS_BG}, {"-fg", look::NOTE_FG}};
  // The wrap width is scaled for the screen, like the other fixed sizes here.
  if (wrap)
    options.insert(options.end(),
                   {{"-wraplength", std::to_string(scaled(tk_, 270))}, {"-justify", "left"}});
  frame_.child("label", "note", options)
      .grid({{"-row", std::to_string(row)},
             {"-column", "0"},
             {"-columnspan", "2"},
             {"-sticky", "w"},
             {"-padx", "12"},
             {"-pady", "12"}});
}

void PropertiesPanel::heading(const std::string& text, const char* pady) const {
  frame_
      .child("label", "heading",
             {{"-text", text},
              {"-bg", look::PROPS_BG},
              {"-fg", look::ACCENT},
              {"-font", look::LABEL_BOLD}})
      .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", pady}});
}

void PropertiesPanel::stacked_button(const std::string& name, const std::string& text,
                                     std::function<void()> command, const char* pady) const {
  frame_
      .child("button", name,
             {{"-text", text},
              {"-command", tk::command_script(commands_, std::move(command))},
              {"-bg", look::BUTTON_BG},
              {"-fg", look::TEXT},
              {"-bd", "0"},
              {"-pady", "8"}})
      .pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", pady}});
}

void PropertiesPanel::no_settings() const {
  frame_
      .child("label", "note",
             {{"-text", "Choose a tool to see its options here."},
              {"-bg", look::PROPS_BG},
              {"-fg", look::NOTE_FG},
              {"-wraplength", std::to_string(scaled(tk_, 270))},
              {"-justify", "left"}})
      .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", "16"}});
}

void App::rebuild_properties(const std::optional<std::string>& requested) {
  if (!prop_.valid()) return;
  // The old controls go first, then the command set, so no command from a previous layout stays
  // bound to a destroyed button.
  for (auto& child : prop_.children()) child.destroy();
  panel_commands_.clear();
  // A non-empty request wins; otherwise the armed mode is shown, or the empty string when no tool
  // is armed.
  const std::string shown = requested && !requested->empty() ? *requested : mode_.value_or("");
  PropertiesPanel panel(tk_, prop_, panel_commands_);
  // A name with no tool found, the empty one included, gets the no-settings note instead.
  if (const Tool* tool = find_tool(shown)) {
    tool->panel(panel, *this);
  } else {
    panel.no_settings();
  }
}

}  // namespace paperwren
