#pragma once
// The window's look: its colours and fonts, named once so a change of shade is one edit.

#include <string>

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

}  // namespace paperwren::look
