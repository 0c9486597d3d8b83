/*
 * Reads and writes global variables of the interpreter that the properties panel's widgets bind
 * to, and turns the pen width and text size into whole numbers held within their default limits.
 */
#include "app/tool_settings.hpp"

namespace paperwren {

TkVar::TkVar(tk::Interp* tk, std::string name, const std::string& value)
    : tk_(tk), name_(std::move(name)) {
  set(value);
}

std::string TkVar::get() const { return tk_->get_var(name_); }

// std::stoi throws on text that does not start with a number, unlike get_int_or.
int TkVar::get_int() const { return std::stoi(get()); }

int TkVar::get_int_or(int fallback, int lo, int hi) const {
  std::string text;
  try {
    text = get();
  } catch (const tk::TkError&) {
    return fallback;
  }
  // Nine digits at most keeps value * 10 within int, since 999999999 fits. Any sign, space or dot
  // is rejected, so "12" reads as 12 while " 12" or "12.5" reads as the fallback.
  if (text.empty() || text.size() > 9) return fallback;
  int value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return fallback;
    value = value * 10 + (ch - '0');
  }
  return value < lo || value > hi ? fallback : value;
}

void TkVar::set(const std::string& value) const { tk_->set_var(name_, value); }

ToolSettings::ToolSettings(tk::Interp& tk)
    : text_size_(&tk, "::paperwren_font_size", std::to_string(defaults::TEXT_SIZE)),
      pen_width_(&tk, "::paperwren_stroke_width", std::to_string(defaults::PEN_WIDTH)),
      font_family_(&tk, "::paperwren_font_family", defaults::FONT_FAMILY) {}

int ToolSettings::pen_width() const {
  return pen_width_.get_int_or(defaults::PEN_WIDTH, defaults::PEN_WIDTH_MIN,
                               defaults::PEN_WIDTH_MAX);
}

int ToolSettings::text_size() const {
  return text_size_.get_int_or(defaults::TEXT_SIZE, defaults::TEXT_SIZE_MIN,
                               defaults::TEXT_SIZE_MAX);
}

}  // namespace paperwren
