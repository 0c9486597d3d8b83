/*
 * Builds a fixed set of synthetic PDF documents for benchmarks and reuses them while they match
 * the requested sizes. make_corpus checks a marker file and the six documents, and regenerates all
 * of them when anything is missing or the sizes differ. Each generator starts from an empty QPDF,
 * adds standard fonts as shared indirect objects, builds pages through new_page with content drawn
 * from a Random seeded per page or per field, and hands the document to write_document. Image
 * pixels are not held in memory: ImagePixels produces them when the writer asks, keyed by each
 * image stream's object id, so add must run before the write. Fixed seeds and a static /ID make
 * every run produce the same bytes.
 */
#include "bench/corpus/corpus.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.hpp"

namespace paperwren::bench {

namespace {

// splitmix64: small, fast and the same on every platform, unlike the standard engines'
// distributions.
class Random {
 public:
  // The whole state is this one value, so equal seeds give equal sequences on every platform.
  explicit Random(uint64_t seed) : state_(seed) {}
  // Advances the state by a fixed step and mixes it, returning one 64-bit value per call.
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // n must be positive, or the modulo divides by zero; below(48), for example, yields 0 to 47 and
  // uses one draw.
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  // Keeps the top 53 bits of one draw and scales them so the result lies in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

 private:
  uint64_t state_;
};

// The array's type fixes the count at 48, which words() passes to below().
constexpr std::array<const char*, 48> WORDS = {
    "annual",    "report",   "quarter", "revenue",  "margin",  "growth",   "customer",  "contract",
    "delivery",  "schedule", "supply",  "network",  "service", "estimate", "forecast",  "balance",
    "invoice",   "payment",  "account", "reserve",  "capital", "strategy", "review",    "audit",
    "region",    "market",   "product", "release",  "quality", "safety",   "operation", "project",
    "budget",    "variance", "summary", "appendix", "figure",  "table",    "section",   "analysis",
    "objective", "outcome",  "risk",    "control",  "policy",  "partner",  "license",   "renewal"};

// write_text_document makes one indirect font object per entry, and each page picks three of them.
constexpr std::array<const char*, 8> FONTS = {"Helvetica",   "Helvetica-Bold", "Helvetica-Oblique",
                                              "Times-Roman", "Times-Bold",     "Times-Italic",
                                              "Courier",     "Courier-Bold"};

// Joins `count` words with single spaces and uses one draw per word; a count of 0 gives an empty
// string.
std::string words(Random& rng, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += WORDS[rng.below(static_cast<int>(WORDS.size()))];
  }
  return out;
}

// Fixed two-decimal text, so 0.456 becomes "0.46" and content streams come out byte for byte the
// same across runs.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A four-number array built from reals kept to two decimal places.
QPDFObjectHandle rect(double x1, double y1, double x2, double y2) {
  return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
      QPDFObjectHandle::newReal(x1, 2, true), QPDFObjectHandle::newReal(y1, 2, true),
      QPDFObjectHandle::newReal(x2, 2, true), QPDFObjectHandle::newReal(y2, 2, true)});
}

// ZapfDingbats gets no /Encoding and keeps its built-in one; the others use WinAnsiEncoding. The
// font is made indirect so that every page and appearance can refer to the same object.
QPDFObjectHandle standard_font(QPDF& pdf, const std::string& base_font) {
  auto font = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 >>");
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + base_font));
  if (base_font != "ZapfDingbats") {
    font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  }
  return pdf.makeIndirectObject(font);
}

// The page is made indirect but is not yet in the page tree: the caller must add it. `resources`
// goes in as given, so a dictionary passed to several pages is shared by all of them.
QPDFObjectHandle new_page(QPDF& pdf, double width, double height, QPDFObjectHandle resources,
                          const std::string& content) {
  auto page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", rect(0, 0, width, height));
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  return pdf.makeIndirectObject(page);
}

// Writes beside the target and renames, so an interrupted run never leaves a truncated
// document that a later run would reuse. Static /ID and generated object streams keep the
// bytes the same from run to run and the structure like that of a modern producer.
void write_document(QPDF& pdf, const fs::path& path) {
  // create_temp_file needs a directory, so a bare file name is written beside itself in ".".
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path());
  const fs::path temp =
      create_temp_file(path.parent_path().empty() ? "." : path.parent_path(), ".corpus_", ".pdf");
  try {
    // replace_file runs only after the write succeeded; any exception in either step removes the
    // temporary file and is rethrown.
    QPDFWriter writer(pdf, temp.c_str());
    writer.setStaticID(true);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
    replace_file(temp, path);
  } catch (...) {
    // A failed removal is ignored so that the original exception is the one that propagates.
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw;
  }
}

// `index` counts from 0 and is printed from 1; `count` is used only in the footer. Everything is
// laid out for a 612 by 792 page.
std::string text_page_content(Random& rng, int index, int count) {
  std::ostringstream c;
  // A coloured header band with the section title.
  c << "q " << num(0.2 + 0.6 * rng.unit()) << ' ' << num(0.2 + 0.5 * rng.unit()) << ' '
    << num(0.3 + 0.6 * rng.unit()) << " rg 36 730 540 40 re f Q\n";
  // The title in white, /F2 at 18 points, over the band.
  c << "q BT /F2 18 Tf 1 1 1 rg 48 744 Td (Section " << index + 1 << ": " << words(rng, 3)
    << ") Tj ET Q\n";
  // Body text in paragraphs, each in one of the page's fonts at its own size.
  double y = 706;
  // Paragraphs go on until y falls to 330, which leaves room for the chart below. Each picks /F1
  // to /F3, a size of 9 to 11 and 3 to 7 lines; a size of 10 gives a leading of 13.00. The inner
  // loop also stops at 330, and one extra leading separates paragraphs.
  while (y > 330) {
    const int font = 1 + rng.below(3);
    const int size = 9 + rng.below(3);
    const double leading = size * 1.3;
    const int lines = 3 + rng.below(5);
    c << "BT /F" << font << ' ' << size << " Tf " << num(leading) << " TL 48 " << num(y) << " Td\n";
    for (int line = 0; line < lines && y > 330; ++line, y -= leading) {
      c << '(' << words(rng, 10 + rng.below(4)) << ") Tj T*\n";
    }
    c << "ET\n";
    y -= leading;
  }
  // A chart: axes, bars and a curve through random points.
  c << "q 0.5 w 0 0 0 RG 60 300 m 60 80 l 560 80 l S\n";
  // Six to thirteen bars share 480 units: 8 bars give a step of 60, bars 36 wide, starting at x
  // 70, 130 and so on.
  const int bars = 6 + rng.below(8);
  const double step = 480.0 / bars;
  for (int b = 0; b < bars; ++b) {
    c << num(rng.unit()) << ' ' << num(0.3 + 0.5 * rng.unit()) << ' ' << num(rng.unit()) << " rg "
      << num(70 + b * step) << " 80 " << num(step * 0.6) << ' ' << num(20 + 190 * rng.unit())
      << " re f\n";
  }
  // A red curve of four Bézier segments, each 125 units wide and ending at x 185, 310, 435 and
  // 560, with control points 80 and 40 units before each end.
  c << "1.5 w 0.8 0.1 0.1 RG 60 " << num(100 + 180 * rng.unit()) << " m\n";
  for (int s = 0; s < 4; ++s) {
    const double x = 60 + (s + 1) * 125;
    c << num(x - 80) << ' ' << num(90 + 200 * rng.unit()) << ' ' << num(x - 40) << ' '
      << num(90 + 200 * rng.unit()) << ' ' << num(x) << ' ' << num(90 + 200 * rng.unit()) << " c\n";
  }
  c << "S Q\n";
  // Caption in /F3 at 8 points, then the page footer in /F1.
  c << "BT /F3 8 Tf 0 g 60 60 Td (Figure " << index + 1 << ". " << words(rng, 6) << ") Tj ET\n";
  c << "BT /F1 9 Tf 0 g 280 30 Td (Page " << index + 1 << " of " << count << ") Tj ET\n";
  return c.str();
}

// Pixels made by code: gradients, a disc and a little noise, different on every page, so
// that Flate compresses them about as well as it compresses a scan.
class ImagePixels : public QPDFObjectHandle::StreamDataProvider {
 public:
  // 8-bit RGB at 3 bytes a pixel: 1800-byte rows, 720,000 bytes per image.
  static constexpr int WIDTH = 600;
  static constexpr int HEIGHT = 400;

  // Maps an image stream's object id to its page; provideStreamData finds the page through this
  // map.
  void add(QPDFObjGen stream, int page) { pages_[stream] = page; }

  // Reseeds from the page on every call, so the same stream always yields the same bytes. at()
  // throws for a stream that was never added. The disc's centre lies in x 100 to 499 and y 80 to
  // 319, with a radius of 40 to 119.
  void provideStreamData(QPDFObjGen const& og, Pipeline* out) override {
    const int page = pages_.at(og);
    Random rng(0xC0FFEEull + static_cast<uint64_t>(page));
    const int cx = 100 + rng.below(400), cy = 80 + rng.below(240), r = 40 + rng.below(80);
    std::vector<unsigned char> row(WIDTH * 3);
    for (int y = 0; y < HEIGHT; ++y) {
      for (int x = 0; x < WIDTH; ++x) {
        const uint64_t noise = rng.next();
        const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
        unsigned char* p = &row[x * 3];
        // Red is 220 inside the disc and a horizontal ramp outside it; the page offset wraps
        // around on the conversion to unsigned char.
        p[0] = static_cast<unsigned char>((disc ? 220 : x * 255 / WIDTH) + page * 7);
        // A vertical ramp offset by page, with its low two bits flipped by the noise.
        p[1] = static_cast<unsigned char>((y * 255 / HEIGHT + page * 13) ^ (noise & 3));
        // Blue is 40 in the disc, elsewhere diagonal bands that change every 24 pixels.
        p[2] = static_cast<unsigned char>(disc ? 40 : ((x / 24 + y / 24) * 37) & 0xff);
      }
      out->write(row.data(), row.size());
    }
    out->finish();
  }

 private:
  std::map<QPDFObjGen, int> pages_;
};

// Unparsing a string object yields PDF string syntax, delimiters and escapes included, ready to
// stand before Tj.
std::string pdf_text(const std::string& text) {
  return QPDFObjectHandle::newString(text).unparse();
}

}  // namespace

// All pages share the eight font objects. Each page maps /F1 to /F3 onto random entries, possibly
// the same font twice, and its seed depends only on its index, so page i differs between sizes
// only in its footer.
void write_text_document(const fs::path& path, int pages) {
  QPDF pdf;
  pdf.emptyPDF();
  std::vector<QPDFObjectHandle> fonts;
  for (const char* name : FONTS) fonts.push_back(standard_font(pdf, name));
  QPDFPageDocumentHelper helper(pdf);
  for (int i = 0; i < pages; ++i) {
    Random rng(0x5EED0000ull + static_cast<uint64_t>(i));
    auto font_dict = QPDFObjectHandle::newDictionary();
    for (int f = 1; f <= 3; ++f) {
      font_dict.replaceKey("/F" + std::to_string(f),
                           fonts[rng.below(static_cast<int>(fonts.size()))]);
    }
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", font_dict);
    const std::string content = text_page_content(rng, i, pages);
    helper.addPage(QPDFPageObjectHelper(new_page(pdf, 612, 792, resources, content)), false);
  }
  write_document(pdf, path);
}

// One provider serves every image. Null filter and decode parameters mark the data as unfiltered
// raw pixels.
void write_image_document(const fs::path& path, int pages) {
  QPDF pdf;
  pdf.emptyPDF();
  auto font = standard_font(pdf, "Helvetica");
  auto pixels = std::make_shared<ImagePixels>();
  QPDFPageDocumentHelper helper(pdf);
  for (int i = 0; i < pages; ++i) {
    auto image = QPDFObjectHandle::newStream(&pdf);
    auto dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(ImagePixels::WIDTH));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(ImagePixels::HEIGHT));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    // No filter here: the writer compresses the provided pixels with Flate.
    image.replaceStreamData(pixels, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    // Registered under the stream's object id, which the writer passes back to provideStreamData.
    pixels->add(image.getObjGen(), i);

    auto resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    resources.getKey("/XObject").replaceKey("/Im1", image);
    // 504 by 336 keeps the image's 3:2 ratio.
    const std::string content = "q 504 0 0 336 54 380 cm /Im1 Do Q\nBT /F1 11 Tf 54 350 Td (" +
                                std::string("Plate ") + std::to_string(i + 1) +
                                ": scanned exhibit) Tj ET\n";
    helper.addPage(QPDFPageObjectHelper(new_page(pdf, 612, 792, resources, content)), false);
  }
  write_document(pdf, path);
}

void write_small_pages_document(const fs::path& path, int pages) {
  QPDF pdf;
  pdf.emptyPDF();
  auto font = standard_font(pdf, "Helvetica");
  QPDFPageDocumentHelper helper(pdf);
  for (int i = 0; i < pages; ++i) {
    auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    const std::string content =
        "q 0.9 0.9 0.95 rg 8 8 200 128 re f Q 0.5 w 8 100 m 208 100 l S\n"
        "BT /F1 14 Tf 16 112 Td (Ticket " +
        std::to_string(i + 1) + ") Tj ET\n";
    helper.addPage(QPDFPageObjectHelper(new_page(pdf, 216, 144, resources, content)), false);
  }
  write_document(pdf, path);
}

// Fields fill two columns of 15 per page, rows 44 units apart from y 710; every third field (n % 3
// == 2) is a checkbox. The page count rounds up: 65 fields give 3 pages, the last with 5 fields.
void write_form_document(const fs::path& path, int fields) {
  constexpr int PER_PAGE = 30;
  QPDF pdf;
  pdf.emptyPDF();
  auto helv = standard_font(pdf, "Helvetica");
  auto zadb = standard_font(pdf, "ZapfDingbats");
  auto field_list = QPDFObjectHandle::newArray();
  // The form's resources define /Helv and /ZaDb, the names that the fields' /DA strings use.
  auto form = QPDFObjectHandle::parse("<< /DA (/Helv 0 Tf 0 g) /DR << /Font << >> >> >>");
  form.getKey("/DR").getKey("/Font").replaceKey("/Helv", helv);
  form.getKey("/DR").getKey("/Font").replaceKey("/ZaDb", zadb);
  form.replaceKey("/Fields", field_list);
  pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(form));

  // A form XObject of w by h carrying its own font resource, so the appearance draws without the
  // page's resources.
  auto appearance = [&](double w, double h, const std::string& content, const char* font_name,
                        QPDFObjectHandle font) {
    auto stream = QPDFObjectHandle::newStream(&pdf, content);
    auto dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", rect(0, 0, w, h));
    auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey(font_name, font);
    dict.replaceKey("/Resources", resources);
    return stream;
  };

  QPDFPageDocumentHelper helper(pdf);
  const int pages = (fields + PER_PAGE - 1) / PER_PAGE;
  for (int p = 0; p < pages; ++p) {
    auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
    resources.getKey("/Font").replaceKey("/F1", helv);
    std::string content =
        "BT /F1 16 Tf 54 750 Td (Application form, part " + std::to_string(p + 1) + ") Tj ET\n";
    // The page exists before its widgets because each widget's /P points to it; its content is
    // filled in after the loop.
    auto page = new_page(pdf, 612, 792, resources, "");
    auto annots = QPDFObjectHandle::newArray();
    for (int k = 0; k < PER_PAGE && p * PER_PAGE + k < fields; ++k) {
      const int n = p * PER_PAGE + k;
      Random rng(0xF0F0ull + static_cast<uint64_t>(n));
      // k = 16, for example, lands at x 324 and y 666, with its label at y 692.
      const double y = 710 - (k % 15) * 44;
      const double x = k < 15 ? 54 : 324;
      const bool check = n % 3 == 2;
      const std::string name = (check ? "agree_" : "field_") + std::to_string(n + 1);
      content +=
          "BT /F1 9 Tf " + num(x) + ' ' + num(y + 26) + " Td (" + words(rng, 3) + ") Tj ET\n";
      auto widget = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Widget /F 4 >>");
      widget.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name));
      widget.replaceKey("/P", page);
      if (check) {
        // /V and /AS share one state, and both the /Yes and /Off appearances exist whichever it
        // is.
        const bool on = rng.below(2) == 1;
        widget.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
        widget.replaceKey("/Rect", rect(x, y, x + 18, y + 18));
        widget.replaceKey("/DA", QPDFObjectHandle::newString("/ZaDb 0 Tf 0 g"));
        widget.replaceKey("/MK", QPDFObjectHandle::parse("<< /CA (4) >>"));
        widget.replaceKey("/V", QPDFObjectHandle::newName(on ? "/Yes" : "/Off"));
        widget.replaceKey("/AS", QPDFObjectHandle::newName(on ? "/Yes" : "/Off"));
        auto states = QPDFObjectHandle::newDictionary();
        states.replaceKey(
            "/Yes", appearance(18, 18, "q 0 g BT /ZaDb 14 Tf 3 4 Td (4) Tj ET Q", "/ZaDb", zadb));
        states.replaceKey(
            "/Off", appearance(18, 18, "q 0.5 w 0.5 0.5 0.5 RG 1 1 16 16 re S Q", "/ZaDb", zadb));
        auto ap = QPDFObjectHandle::newDictionary();
        ap.replaceKey("/N", states);
        widget.replaceKey("/AP", ap);
      } else {
        // The value is drawn again in the appearance through pdf_text so that it shows as filled.
        const std::string value = words(rng, 2);
        widget.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
        widget.replaceKey("/Rect", rect(x, y, x + 230, y + 22));
        widget.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 10 Tf 0 g"));
        widget.replaceKey("/V", QPDFObjectHandle::newUnicodeString(value));
        auto ap = QPDFObjectHandle::newDictionary();
        ap.replaceKey("/N", appearance(230, 22,
                                       "/Tx BMC q 0.5 w 0.5 0.5 0.5 RG 0.5 0.5 229 21 re S BT "
                                       "/Helv 10 Tf 0 g 4 7 Td " +
                                           pdf_text(value) + " Tj ET Q EMC",
                                       "/Helv", helv));
        widget.replaceKey("/AP", ap);
      }
      // The widget is also the field: one indirect object goes into both the page's /Annots and
      // the form's /Fields.
      widget = pdf.makeIndirectObject(widget);
      annots.appendItem(widget);
      field_list.appendItem(widget);
    }
    page.replaceKey("/Annots", annots);
    page.getKey("/Contents")
        .replaceStreamData(content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    helper.addPage(QPDFPageObjectHelper(page), false);
  }
  write_document(pdf, path);
}

void write_stamp_document(const fs::path& path) {
  QPDF pdf;
  pdf.emptyPDF();
  auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  resources.getKey("/Font").replaceKey("/F1", standard_font(pdf, "Helvetica"));
  const std::string content = "BT /F1 12 Tf 0 g 72 708 Td (Approved for release) Tj ET\n";
  QPDFPageDocumentHelper(pdf).addPage(
      QPDFPageObjectHelper(new_page(pdf, 612, 792, resources, content)), false);
  write_document(pdf, path);
}

// The stamp records the four sizes. The corpus is reused only when the marker matches it and all
// six files exist; otherwise the marker is removed first, so a run that stops mid-regeneration is
// never taken as complete. The tenth-size document has at least one page: 25 pages give 2.
Corpus make_corpus(const fs::path& dir, const CorpusSize& size) {
  Corpus corpus{dir, size};
  fs::create_directories(dir);
  const fs::path marker = dir / "corpus.txt";
  const std::string stamp =
      std::to_string(size.text_pages) + ' ' + std::to_string(size.image_pages) + ' ' +
      std::to_string(size.many_pages) + ' ' + std::to_string(size.form_fields) + '\n';
  const fs::path files[] = {corpus.text(),       corpus.images(),
                            corpus.many_pages(), corpus.many_pages_tenth(),
                            corpus.forms(),      corpus.stamp()};
  bool complete = fs::exists(marker) && read_file(marker) == stamp;
  for (const auto& file : files) complete = complete && fs::exists(file);
  if (complete) return corpus;

  std::error_code ignored;
  fs::remove(marker, ignored);
  write_text_document(corpus.text(), size.text_pages);
  write_image_document(corpus.images(), size.image_pages);
  write_small_pages_document(corpus.many_pages(), size.many_pages);
  write_small_pages_document(corpus.many_pages_tenth(), std::max(1, size.many_pages / 10));
  write_form_document(corpus.forms(), size.form_fields);
  write_stamp_document(corpus.stamp());
  // Written last: its presence says every document above is complete.
  write_file(marker, stamp);
  return corpus;
}

}  // namespace paperwren::bench
