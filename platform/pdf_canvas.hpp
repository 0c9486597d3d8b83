#pragma once

#include <map>
#include <qpdf/QPDFObjectHandle.hh>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/color.hpp"
#include "platform/geometry.hpp"
#include "platform/raster_image.hpp"

class QPDF;
class QPDFPageObjectHelper;

namespace paperwren {

// An argument the drawing layer cannot use (an unknown font, a number that is not finite...).
class CanvasError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Names of the fourteen standard PDF fonts, which every reader has without embedding.
bool is_standard_font(const std::string& name);

// Formats a number for a content stream: at most four decimals, no trailing zeros.
std::string pdf_number(double value);

// One page of drawing in its own user space (origin bottom-left, y upward, points). It records
// content-stream operators and the resources they use; nothing touches a document until the
// canvas is turned into a form XObject.
class PdfCanvas {
 public:
  PdfCanvas(double width, double height);

  double width() const { return width_; }
  double height() const { return height_; }

  void save_state();
  void restore_state();
  void set_line_width(double width);
  void set_fill_color(const RgbColor& color);
  void set_stroke_color(const RgbColor& color);
  // Fill opacity through an ExtGState (/ca); 1 is opaque.
  void set_fill_opacity(double alpha);

  // One of the standard 14 fonts, not embedded, WinAnsi-encoded.
  void set_font(const std::string& name, double size);
  // One line of UTF-8 text, left-aligned from its baseline start; needs a font set before.
  void draw_string(double x, double y, const std::string& utf8);

  void line(double x1, double y1, double x2, double y2);
  void rect(double x, double y, double width, double height, bool stroke, bool fill);

  // Paths: begin, build, then draw once.
  void begin_path();
  void move_to(double x, double y);
  void line_to(double x, double y);
  void curve_to(double x1, double y1, double x2, double y2, double x3, double y3);
  void draw_path(bool stroke, bool fill);

  // The image scaled into the box; an RGBA image's alpha becomes its soft mask.
  void draw_image(const RasterImage& image, double x, double y, double width, double height);

  // The recorded operators, uncompressed.
  const std::string& content() const { return content_; }

  // A new form XObject in `pdf` holding the drawing: Flate-compressed content, its own resources,
  // /BBox [0 0 width height] (which clips it) and `matrix` mapping canvas space into the space of
  // whatever draws it.
  QPDFObjectHandle to_form_xobject(QPDF& pdf, const Matrix& matrix = {}) const;

 private:
  struct ImageEntry {
    RasterImage image;
  };

  void op(const std::string& text);
  std::string nums(std::initializer_list<double> values) const;
  std::string font_resource(const std::string& name);

  double width_;
  double height_;
  std::string content_;
  bool has_font_ = false;
  std::string current_font_;
  bool path_started_ = false;
  std::map<std::string, std::string> fonts_;  // base font -> resource name
  std::map<double, std::string> opacities_;   // alpha -> resource name
  std::vector<RasterImage> images_;           // /Im1, /Im2, ...
};

// Draws `form` over the page's content: the old content and the form each run in their own
// saved graphics state, and the form joins the page's resources under a name not yet used there.
void place_on_page(QPDFPageObjectHelper& page, QPDFObjectHandle form);

}  // namespace paperwren
