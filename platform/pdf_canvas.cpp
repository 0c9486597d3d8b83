/*
 * Records drawing calls as PDF content-stream text and turns them into a form XObject drawn over a
 * page. Each PdfCanvas call appends operator lines to content_, and fonts, opacities and images
 * get resource names when first used. to_form_xobject later builds the matching /Font, /ExtGState
 * and /XObject resources from those records and compresses the content. place_on_page registers
 * the form under a fresh name in the page's own resources. It then wraps the existing content so
 * that the form draws from the page's initial graphics state.
 */
#include "platform/pdf_canvas.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "platform/content_nesting.hpp"
#include "platform/win_ansi.hpp"

namespace paperwren {

namespace {

// Lists the 14 standard Type 1 fonts that PDF readers supply without embedding, spelled as their
// /BaseFont names.
constexpr std::array<const char*, 14> STANDARD_FONTS = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

// compressBound gives the worst-case size, so one compress2 call always has room; the string is
// then cut to the real compressed size.
std::string deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    throw std::runtime_error("Could not compress drawing data.");
  }
  out.resize(size);
  return out;
}

// Stores the data compressed under /FlateDecode without decode parameters, then copies every key
// of dict onto the stream's own dictionary.
QPDFObjectHandle flate_stream(QPDF& pdf, const std::string& data, QPDFObjectHandle dict) {
  auto stream = QPDFObjectHandle::newStream(&pdf);
  stream.replaceStreamData(deflate(data), QPDFObjectHandle::newName("/FlateDecode"),
                           QPDFObjectHandle::newNull());
  for (const auto& key : dict.getKeys()) stream.getDict().replaceKey(key, dict.getKey(key));
  return stream;
}

// Splits the pixels into a packed RGB stream and, for RGBA images, a separate 8-bit gray stream
// used as the soft mask. For example, a 2×1 RGBA image gives 6 RGB bytes and 2 alpha bytes.
QPDFObjectHandle image_xobject(QPDF& pdf, const RasterImage& image) {
  const size_t n = static_cast<size_t>(image.width()) * image.height();
  std::string rgb(n * 3, '\0');
  std::string alpha;
  bool translucent = false;
  if (image.format() == RasterImage::Format::rgba) alpha.assign(n, '\0');
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const uint8_t* px = image.pixel(x, y);
      const size_t i = static_cast<size_t>(y) * image.width() + x;
      rgb[i * 3] = static_cast<char>(px[0]);
      rgb[i * 3 + 1] = static_cast<char>(px[1]);
      rgb[i * 3 + 2] = static_cast<char>(px[2]);
      if (!alpha.empty()) {
        alpha[i] = static_cast<char>(px[3]);
        // Tracks whether any pixel is less than fully opaque, so an RGBA image whose alpha is 255
        // throughout gets no /SMask.
        translucent = translucent || px[3] != 255;
      }
    }
  }
  auto header = [&](const char* space) {
    auto d = QPDFObjectHandle::newDictionary();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width()));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height()));
    d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(space));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return d;
  };
  auto dict = header("/DeviceRGB");
  // A fully opaque image needs no mask.
  if (translucent) dict.replaceKey("/SMask", flate_stream(pdf, alpha, header("/DeviceGray")));
  return flate_stream(pdf, rgb, dict);
}

}  // namespace

bool is_standard_font(const std::string& name) {
  for (const char* f : STANDARD_FONTS) {
    if (name == f) return true;
  }
  return false;
}

// Formats with four decimals and strips trailing zeros, so 12.5 gives "12.5" and 3.0 gives "3".
// −0.00001 gives "−0.0000", which becomes "−0" and then "0". NaN and infinity throw instead of
// being written into the content.
std::string pdf_number(double value) {
  if (!std::isfinite(value)) throw CanvasError("A drawing coordinate is not a finite number.");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", value);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

PdfCanvas::PdfCanvas(double width, double height) : width_(width), height_(height) {
  // Calls pdf_number only so that non-finite sizes throw at construction; the results are
  // discarded.
  pdf_number(width);
  pdf_number(height);
}

void PdfCanvas::op(const std::string& text) {
  content_ += text;
  content_ += '\n';
}

std::string PdfCanvas::nums(std::initializer_list<double> values) const {
  std::string out;
  for (double v : values) {
    if (!out.empty()) out += ' ';
    out += pdf_number(v);
  }
  return out;
}

void PdfCanvas::save_state() { op("q"); }
void PdfCanvas::restore_state() { op("Q"); }

void PdfCanvas::set_line_width(double width) { op(nums({width}) + " w"); }

void PdfCanvas::set_fill_color(const RgbColor& c) { op(nums({c.r, c.g, c.b}) + " rg"); }

void PdfCanvas::set_stroke_color(const RgbColor& c) { op(nums({c.r, c.g, c.b}) + " RG"); }

void PdfCanvas::set_fill_opacity(double alpha) {
  if (!std::isfinite(alpha)) throw CanvasError("The opacity is not a finite number.");
  alpha = std::clamp(alpha, 0.0, 1.0);
  // Equal opacities after clamping share one graphics-state name, and new ones are numbered in
  // order of first use. For example, 0.5, then 1.0, then 0.5 give /GS1, /GS2, /GS1, and 1.5 clamps
  // to 1.0.
  auto [it, added] = opacities_.try_emplace(alpha, "");
  if (added) it->second = "/GS" + std::to_string(opacities_.size());
  op(it->second + " gs");
}

// Names fonts /F1, /F2 and so on in order of first use; a name outside the standard list throws
// before anything is recorded.
std::string PdfCanvas::font_resource(const std::string& name) {
  if (!is_standard_font(name)) throw CanvasError("\"" + name + "\" is not a standard PDF font.");
  auto [it, added] = fonts_.try_emplace(name, "");
  if (added) it->second = "/F" + std::to_string(fonts_.size());
  return it->second;
}

void PdfCanvas::set_font(const std::string& name, double size) {
  // Tf belongs inside BT, so it is written with each string; remember the choice here.
  const std::string resource = font_resource(name);
  current_font_ = resource + " " + pdf_number(size) + " Tf";
  has_font_ = true;
}

// Writes each string as a self-contained BT…ET block carrying its own Tf, placed by Td at (x, y).
// The text is converted to WinAnsi bytes, then written as a literal string.
void PdfCanvas::draw_string(double x, double y, const std::string& utf8) {
  if (!has_font_) throw CanvasError("No font is set for drawing text.");
  op("BT " + current_font_ + " " + nums({x, y}) + " Td " +
     pdf_literal_string(utf8_to_win_ansi(utf8)) + " Tj ET");
}

void PdfCanvas::line(double x1, double y1, double x2, double y2) {
  op(nums({x1, y1}) + " m " + nums({x2, y2}) + " l S");
}

void PdfCanvas::rect(double x, double y, double width, double height, bool stroke, bool fill) {
  // B fills and strokes, S strokes, f fills, and n ends the path without painting.
  const char* paint = stroke && fill ? "B" : stroke ? "S" : fill ? "f" : "n";
  op(nums({x, y, width, height}) + " re " + paint);
}

// Only clears the started flag; segments already written stay in the content stream.
void PdfCanvas::begin_path() { path_started_ = false; }

void PdfCanvas::move_to(double x, double y) {
  path_started_ = true;
  op(nums({x, y}) + " m");
}

void PdfCanvas::line_to(double x, double y) {
  // Refuses a segment with no move_to before it, since the operator would have no current point.
  if (!path_started_) throw CanvasError("A path segment needs a starting point.");
  op(nums({x, y}) + " l");
}

void PdfCanvas::curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (!path_started_) throw CanvasError("A path segment needs a starting point.");
  op(nums({x1, y1, x2, y2, x3, y3}) + " c");
}

void PdfCanvas::draw_path(bool stroke, bool fill) {
  // A path that never moved to a point has nothing to paint.
  if (!path_started_) return;
  // Clears the flag so that further segments need a new move_to.
  path_started_ = false;
  op(stroke && fill ? "B" : stroke ? "S" : fill ? "f" : "n");
}

void PdfCanvas::draw_image(const RasterImage& image, double x, double y, double width,
                           double height) {
  if (image.empty()) throw CanvasError("The image has no pixels.");
  // Keeps a copy of the image and converts it only in to_form_xobject. Its name /ImN is its
  // 1-based position in images_. The cm maps the unit square that images occupy onto the width ×
  // height box at (x, y).
  images_.push_back(image);
  op("q " + nums({width, 0, 0, height, x, y}) + " cm /Im" + std::to_string(images_.size()) +
     " Do Q");
}

QPDFObjectHandle PdfCanvas::to_form_xobject(QPDF& pdf, const Matrix& m) const {
  auto resources = QPDFObjectHandle::newDictionary();
  if (!fonts_.empty()) {
    auto fonts = QPDFObjectHandle::newDictionary();
    for (const auto& [base, name] : fonts_) {
      auto font = QPDFObjectHandle::newDictionary();
      font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
      font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
      font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + base));
      // Symbol and ZapfDingbats have their own built-in encodings.
      if (base != "Symbol" && base != "ZapfDingbats") {
        font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
      }
      fonts.replaceKey(name, pdf.makeIndirectObject(font));
    }
    resources.replaceKey("/Font", fonts);
  }
  if (!opacities_.empty()) {
    auto states = QPDFObjectHandle::newDictionary();
    for (const auto& [alpha, name] : opacities_) {
      auto gs = QPDFObjectHandle::newDictionary();
      gs.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
      // Writes /ca with four decimals and trims trailing zeros, as pdf_number does.
      gs.replaceKey("/ca", QPDFObjectHandle::newReal(alpha, 4, true));
      states.replaceKey(name, gs);
    }
    resources.replaceKey("/ExtGState", states);
  }
  if (!images_.empty()) {
    auto xobjects = QPDFObjectHandle::newDictionary();
    for (size_t i = 0; i < images_.size(); ++i) {
      // Rebuilds each name from its index, so /Im1 is images_[0], matching the numbering in
      // draw_image.
      xobjects.replaceKey("/Im" + std::to_string(i + 1), image_xobject(pdf, images_[i]));
    }
    resources.replaceKey("/XObject", xobjects);
  }
  auto dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  // The bounding box runs from the origin to the canvas size, and /Matrix m maps form space into
  // the space of the content that draws the form.
  dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 " + nums({width_, height_}) + "]"));
  dict.replaceKey("/Matrix",
                  QPDFObjectHandle::parse("[" + nums({m.a, m.b, m.c, m.d, m.e, m.f}) + "]"));
  dict.replaceKey("/Resources", resources);
  return flate_stream(pdf, content_, dict);
}

void place_on_page(QPDFPageObjectHelper& page, QPDFObjectHandle form) {
  QPDFObjectHandle page_dict = page.getObjectHandle();
  QPDF& pdf = *page_dict.getOwningQPDF();
  // Resources may be inherited or shared with other pages: give this page its own copies of the
  // dictionaries that change, so no other page gains the overlay's name.
  QPDFObjectHandle resources = page.getAttribute("/Resources", false);
  // Readers take a stream written as /Resources for its dictionary; a stream cannot be copied.
  if (resources.isStream()) resources = resources.getDict();
  resources =
      resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
  int suffix = 1;
  // Picks an /Fx name unused among the page's resources, starting from suffix 1.
  const std::string name = resources.getUniqueResourceName("/Fx", suffix);
  xobjects.replaceKey(name, form);
  resources.replaceKey("/XObject", xobjects);
  page_dict.replaceKey("/Resources", resources);

  // The overlay must start from the page's initial state whatever the content does: a stream
  // cut short can leave a "q ... cm" open, and a stray "Q" would pop the state saved here.
  const ContentNesting nesting = page_content_nesting(page);
  // The first stream goes before the existing content. All of its saves happen before any page
  // content runs, so each holds the initial state. For example, with one stray Q the stray pops
  // one save, and the final Q in the closing stream pops the other.
  page.addPageContents(pdf.newStream(nesting.openers() + "q\n"), true);
  // The leading newline keeps the closers from joining a last token of the page content that has
  // no line end. The overlay is then drawn inside its own q…Q.
  page.addPageContents(pdf.newStream("\n" + nesting.closers + "Q\nq " + name + " Do Q\n"), false);
}

}  // namespace paperwren
