#pragma once
// The window's look: its colours and fonts, named once so a change of shade is one edit.

#include <string>

#include "platform/tk/widget.hpp"

namespace paperwren::look {

// The design's four colours.
inline constexpr const char* ACCENT = "#ff242d";
inline constexpr const char* BG = "#101419";  // the main window
inline constexpr const char* PANEL = "#171d23";
inline constexpr const char* TEXT = "#f5f7fa";

// Areas of the window.
inline constexpr const char* HEADER_BG = "#071017";
inline constexpr const char* SIDE_BG = "#0c141b";
inline constexpr const char* PAGE_AREA_BG = "#202a33";
inline constexpr const char* PROPS_BG = "#121c24";
inline constexpr const char* BUTTON_BG = "#202b35";
inline constexpr const char* NOTE_FG = "#8f9ba4";
inline constexpr const char* BORDER = "#2b3945";
inline constexpr const char* STATUS_BG = "#091018";
inline constexpr const char* TOOLBAR_BG = "#0e151d";
inline constexpr const char* SCROLL_ACTIVE = "#3a4a57";
inline constexpr const char* HEADER_TEXT = "#e7edf1";
inline constexpr const char* HEADER_BRAND = "#f0f3f5";
inline constexpr const char* STATUS_FG = "#b8c2ca";
inline constexpr const char* TIPS_FG = "#bcc6ce";
inline constexpr const char* PROPS_LABEL_FG = "#cbd4da";
inline constexpr const char* DIALOG_HINT_FG = "#aeb7c2";

// Previews drawn over the page while a tool works.
inline constexpr const char* TEXT_BOX_PREVIEW = "#2f8cff";
inline constexpr const char* REDACTION_PREVIEW_FILL = "#5b1117";
inline constexpr const char* REDACTION_PENDING_FILL = "#441116";

// A Tk font description: ui_font(11, "bold") is "{Segoe UI} 11 bold".
inline std::string tk_font(const char* family, int points, const char* style) {
  std::string font = std::string("{") + family + "} " + std::to_string(points);
  if (style && *style) font += std::string(" ") + style;
  return font;
}
inline std::string ui_font(int points, const char* style = "") {
  return tk_font("Segoe UI", points, style);
}
inline std::string script_font(int points, const char* style = "") {
  return tk_font("Segoe Script", points, style);
}
inline std::string symbol_font(int points, const char* style = "") {
  return tk_font("Segoe UI Symbol", points, style);
}

// Dialog and panel roles whose size repeats.
inline const std::string DIALOG_HEADING = ui_font(16, "bold");
inline const std::string BODY = ui_font(11);
inline const std::string SMALL = ui_font(9);
inline const std::string LABEL_BOLD = ui_font(10, "bold");

// A flat button: no border, no focus ring. Callers add text, command and padding.
inline tk::Options flat_button(const char* bg, const char* fg) {
  return {{"-bg", bg}, {"-fg", fg}, {"-bd", "0"}, {"-highlightthickness", "0"}};
}

// The pointer tools' own.
inline constexpr const char* REDACTION_APPLY_FG = "white";  // the Apply Redactions button's text

}  // namespace paperwren::look
