#pragma once

#include <string>

#include "app/model/defaults.hpp"
#include "platform/color.hpp"
#include "platform/tk/interp.hpp"

namespace paperwren {

// An integer or string variable of the interpreter that widgets bind to.
class TkVar {
 public:
  TkVar() = default;
  TkVar(tk::Interp* tk, std::string name, const std::string& value);
  const std::string& name() const { return name_; }
  std::string get() const;
  int get_int() const;
  // The value as a whole number from `lo` to `hi`; anything else (empty, not a number, out of
  // range) reads as `fallback`.
  int get_int_or(int fallback, int lo, int hi) const;
  void set(const std::string& value) const;

 private:
  tk::Interp* tk_ = nullptr;
  std::string name_;
};

// The pen and text tools' settings, shared by the properties panel that edits them and the
// tools that read them. An unreadable setting reads as its default.
class ToolSettings {
 public:
  // The interpreter's variables, at their defaults.
  explicit ToolSettings(tk::Interp& tk);

  int pen_width() const;
  int text_size() const;
  const std::string& pen_color() const { return pen_color_; }
  void set_pen_color(const std::string& color) { pen_color_ = color; }
  RgbColor text_color() const { return text_color_; }
  void set_text_color(RgbColor color) { text_color_ = color; }
  std::string font_family() const { return font_family_.get(); }

  // The variables the panel's widgets edit.
  const TkVar& pen_width_var() const { return pen_width_; }
  const TkVar& text_size_var() const { return text_size_; }
  const TkVar& font_family_var() const { return font_family_; }

 private:
  TkVar text_size_;
  TkVar pen_width_;
  std::string pen_color_ = defaults::PEN_COLOR;
  TkVar font_family_;
  RgbColor text_color_{0, 0, 0};
};

}  // namespace paperwren
