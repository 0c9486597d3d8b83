/*
 * Builds a toolbar button out of a frame of fixed size that holds an icon label above a caption
 * label. The same press, enter and leave handlers go on all three parts, so the button behaves as
 * one widget. Hover and selection only repaint the three backgrounds, and selection also draws an
 * accent outline on the frame. The hint is made last, after the parts exist, and a press hides it
 * before the command runs.
 */
#include "app/tool_button.hpp"

#include "app/look.hpp"
#include "app/ui_scale.hpp"

namespace paperwren {

namespace {
constexpr const char* NORMAL = look::TOOL_BUTTON_BG;
constexpr const char* HOVER = look::BUTTON_BG;
constexpr const char* SELECTED = look::TOOL_BUTTON_SELECTED;
}  // namespace

ToolButton::ToolButton(const tk::Widget& master, const std::string& name,
                       const std::string& icon_text, const std::string& label_text,
                       std::function<void()> command_, bool accent_, int width)
    : frame(master.child("frame", name,
                         {{"-bg", NORMAL},
                          {"-width", std::to_string(scaled(master.tk(), width))},
                          {"-height", std::to_string(scaled(master.tk(), HEIGHT))}})),
      command(std::move(command_)),
      accent(accent_),
      commands_(master.tk()) {
  // Without this the frame would shrink or grow to fit its two labels instead of keeping the
  // scaled width and height it was given.
  frame.pack_propagate(false);
  icon = frame.child("label", "icon",
                     {{"-text", icon_text},
                      {"-bg", NORMAL},
                      {"-fg", accent ? look::ACCENT : look::TOOL_ICON_FG},
                      {"-font", look::symbol_font(17)}});
  icon.pack({{"-side", "top"}, {"-pady", "5 0"}});
  label = frame.child("label", "caption",
                      {{"-text", label_text},
                       {"-bg", NORMAL},
                       {"-fg", look::TOOL_CAPTION_FG},
                       {"-font", look::ui_font(8)}});
  label.pack({{"-side", "top"}});
  // A click or hover over the icon or caption reaches that label rather than the frame, so each
  // part needs its own copy of the handlers.
  for (const tk::Widget* part : {&frame, &icon, &label}) {
    part->bind(commands_, "<Button-1>", [this](const tk::Event&) {
      // The hint goes before the command, which may open a dialog.
      if (tooltip) {
        // Cancelling first keeps a pending timer from bringing the hint back after it is hidden.
        tooltip->_cancel();
        tooltip->_hide();
      }
      if (command) command();
      return false;
    });
    part->bind(commands_, "<Enter>", [this](const tk::Event&) {
      set_hover(true);
      return false;
    });
    part->bind(commands_, "<Leave>", [this](const tk::Event&) {
      // Moving from the frame onto the icon leaves one part and enters another, so the hover
      // colour goes off and straight back on.
      set_hover(false);
      return false;
    });
  }
  // One hint for the whole button: the frame hears the pointer enter and leave its parts too.
  tooltip = std::make_unique<ToolTip>(frame, label_text);
}

void ToolButton::set_background(const char* colour) {
  for (const tk::Widget* part : {&frame, &icon, &label}) part->configure({{"-bg", colour}});
}

void ToolButton::set_hover(bool on) { set_background(on ? HOVER : NORMAL); }

// A later Enter or Leave repaints the parts with the hover or normal colour, while the outline set
// here stays.
void ToolButton::selected(bool on) {
  set_background(on ? SELECTED : NORMAL);
  // The outline is only two pixels wide while selected; its colours are set both times.
  frame.configure({{"-highlightthickness", on ? "2" : "0"},
                   {"-highlightbackground", look::ACCENT},
                   {"-highlightcolor", look::ACCENT}});
}

}  // namespace paperwren
