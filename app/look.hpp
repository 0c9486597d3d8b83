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
inline constexpr const char* SCROLL_BAR = "#2b3945";
inline constexpr const char* ON_ACCENT = "white";  // text on an accent button
inline constexpr const char* ACTIVE_FG = "white";  // text of a dialog button under the pointer
// The ring round the control that has the keyboard focus, on the dark dialogs.
inline constexpr const char* FOCUS_RING = "#8fd0ff";

// The toolbar's buttons.
inline constexpr const char* TOOL_BUTTON_BG = "#111922";
inline constexpr const char* TOOL_BUTTON_SELECTED = "#35131a";
inline constexpr const char* TOOL_ICON_FG = "#f4f7f9";
inline constexpr const char* TOOL_CAPTION_FG = "#eef2f5";

// The text logo shown when the picture cannot be.
inline constexpr const char* BRAND_NAME_FG = "#f7f7f7";
inline constexpr const char* BRAND_MAKER_FG = "#dbe2e8";

// The signature pad: dark ink on white paper, as the signature is placed.
inline constexpr const char* SIGNATURE_PAPER = "white";
inline constexpr const char* SIGNATURE_INK = "black";

// The Fill Form dialog.
inline constexpr const char* FORM_BG = "#091118";
inline constexpr const char* FORM_BAR_BG = "#0b141c";  // heading and button row
inline constexpr const char* FORM_TITLE_FG = "#f6f8fa";
inline constexpr const char* FORM_SUBTITLE_FG = "#9eabb5";
inline constexpr const char* FORM_CANCEL_BG = "#26333d";
inline constexpr const char* FORM_CANCEL_FG = "#e8edf0";
inline constexpr const char* FORM_CANCEL_ACTIVE = "#344550";
inline constexpr const char* ACCENT_ACTIVE = "#ff3158";
inline constexpr const char* FORM_LIST_BG = "#111b23";
inline constexpr const char* FORM_LIST_BORDER = "#293945";
inline constexpr const char* FORM_CARD_BG = "#16222b";
inline constexpr const char* FORM_CARD_BORDER = "#263844";
inline constexpr const char* FORM_CAPTION_FG = "#f1f4f6";
inline constexpr const char* FORM_DETAIL_FG = "#758592";
inline constexpr const char* FORM_CHOICE_FG = "#e9eef2";
inline constexpr const char* FORM_CHOICE_MARK_BG = "#0b141c";
inline constexpr const char* FIELD_BG = "#eef2f5";  // where a value is typed
inline constexpr const char* FIELD_FG = "#101820";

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
inline tk::Options flat_button(const char* bg, const char* fg, const tk::Options& more = {}) {
  tk::Options options{{"-bg", bg}, {"-fg", fg}, {"-bd", "0"}, {"-highlightthickness", "0"}};
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

}  // namespace paperwren::look
