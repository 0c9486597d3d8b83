/*
 * Tests the PDF drawing helpers: UTF-8 to WinAnsi conversion with '?' for what the encoding lacks,
 * escaping of literal strings, number formatting, and PdfCanvas. PdfCanvas records content-stream
 * operators as calls are made and packages them as a Form XObject whose resources hold fonts,
 * opacity states and images. Misuse throws CanvasError.
 */
#include "platform/pdf_canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <qpdf/QPDF.hh>

#include "platform/win_ansi.hpp"

namespace paperwren {
namespace {

struct AnsiCase {
  const char* utf8;
  const char* bytes;
};

TEST(WinAnsiTest, ConvertsWhatTheEncodingHasAndMarksTheRest) {
  const AnsiCase cases[] = {
      {"Hello", "Hello"},
      {"caf\xC3\xA9", "caf\xE9"},  // Latin-1 range
      {"\xE2\x82\xAC"
       "5",
       "\x80"
       "5"},                      // euro sign in the 0x80 block
      {"\xE2\x80\x94", "\x97"},   // em dash
      {"\xE4\xB8\xAD", "?"},      // CJK: not in the encoding
      {"\xF0\x9F\x98\x80", "?"},  // emoji
      {"a\tb\x7F", "a?b?"},       // control characters
      {"\xC3", "?"},              // truncated sequence
      {"\xC0\xAF", "?"},          // overlong encoding
  };
  // Each malformed or unmappable sequence becomes a single '?', as the truncated and overlong
  // cases show.
  for (const auto& c : cases) EXPECT_EQ(utf8_to_win_ansi(c.utf8), c.bytes) << c.utf8;
}

TEST(WinAnsiTest, LiteralStringsEscapeDelimitersAndHighBytes) {
  EXPECT_EQ(pdf_literal_string("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
  // Bytes outside printable ASCII, here 0xE9 and the newline, become three-digit octal escapes.
  EXPECT_EQ(pdf_literal_string("\xE9\n"), "(\\351\\012)");
}

TEST(PdfNumberTest, FourDecimalsWithoutTrailingZeros) {
  EXPECT_EQ(pdf_number(12), "12");
  EXPECT_EQ(pdf_number(1.0 / 6), "0.1667");
  // A value that rounds to zero prints as 0, with no minus sign.
  EXPECT_EQ(pdf_number(-0.00001), "0");
  EXPECT_EQ(pdf_number(2.5), "2.5");
  EXPECT_THROW(pdf_number(std::nan("")), CanvasError);
}

TEST(PdfCanvasTest, RecordsOperators) {
  PdfCanvas c(200, 100);
  c.set_line_width(2.4);
  c.set_stroke_color({1, 0, 0});
  c.line(1, 2, 3, 4);
  c.set_font("Times-Roman", 10);
  // The text goes through literal escaping, so its parentheses come out as \( and \), and the font
  // is named /F1 inside BT and ET.
  c.draw_string(5, 6, "(x)");
  c.begin_path();
  c.move_to(0, 0);
  c.curve_to(1, 1, 2, 2, 3, 3);
  c.draw_path(true, false);
  EXPECT_EQ(c.content(),
            "2.4 w\n1 0 0 RG\n1 2 m 3 4 l S\nBT /F1 10 Tf 5 6 Td (\\(x\\)) Tj ET\n0 0 m\n"
            "1 1 2 2 3 3 c\nS\n");
}

TEST(PdfCanvasTest, RefusesWhatItCannotDraw) {
  PdfCanvas c(100, 100);
  EXPECT_THROW(c.draw_string(0, 0, "no font"), CanvasError);
  EXPECT_THROW(c.set_font("Arial", 12), CanvasError);
  // There is no current point yet, because no move_to came first.
  EXPECT_THROW(c.line_to(1, 1), CanvasError);
  EXPECT_THROW(c.draw_image(RasterImage(), 0, 0, 1, 1), CanvasError);
  // A path that never started paints nothing.
  c.begin_path();
  c.draw_path(true, false);
  // Every refused call threw before recording anything.
  EXPECT_EQ(c.content(), "");
}

TEST(PdfCanvasTest, FormXObjectCarriesResourcesAndCompressedContent) {
  QPDF pdf;
  pdf.emptyPDF();
  PdfCanvas c(300, 200);
  c.set_font("Helvetica", 12);
  c.draw_string(10, 10, "A");
  c.set_font("Courier", 12);
  c.draw_string(10, 30, "B");
  c.set_fill_opacity(0.32);
  c.rect(0, 0, 10, 10, false, true);
  RasterImage opaque(2, 2, RasterImage::Format::rgba, 10, 20, 30, 255);
  RasterImage translucent(2, 2, RasterImage::Format::rgba, 10, 20, 30, 0);
  c.draw_image(opaque, 0, 0, 2, 2);
  c.draw_image(translucent, 0, 0, 2, 2);

  auto form = c.to_form_xobject(pdf, Matrix{0, 1, -1, 0, 200, 0});
  auto dict = form.getDict();
  EXPECT_EQ(dict.getKey("/BBox").unparse(), "[ 0 0 300 200 ]");
  EXPECT_EQ(dict.getKey("/Matrix").unparse(), "[ 0 1 -1 0 200 0 ]");
  EXPECT_EQ(dict.getKey("/Filter").getName(), "/FlateDecode");
  // The decoded length equals the recorded content, so the compression round-trips.
  EXPECT_EQ(form.getStreamData(qpdf_dl_generalized)->getSize(), c.content().size());

  auto fonts = dict.getKey("/Resources").getKey("/Font");
  EXPECT_EQ(fonts.getKey("/F1").getKey("/BaseFont").getName(), "/Helvetica");
  EXPECT_EQ(fonts.getKey("/F2").getKey("/BaseFont").getName(), "/Courier");
  EXPECT_EQ(fonts.getKey("/F1").getKey("/Encoding").getName(), "/WinAnsiEncoding");
  EXPECT_EQ(
      dict.getKey("/Resources").getKey("/ExtGState").getKey("/GS1").getKey("/ca").getNumericValue(),
      0.32);
  auto images = dict.getKey("/Resources").getKey("/XObject");
  // The opaque image gets no /SMask, while the transparent one gets a DeviceGray mask of one byte
  // per pixel, 4 bytes for 2 by 2.
  EXPECT_FALSE(images.getKey("/Im1").getDict().hasKey("/SMask"));
  auto mask = images.getKey("/Im2").getDict().getKey("/SMask");
  ASSERT_TRUE(mask.isStream());
  EXPECT_EQ(mask.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
  EXPECT_EQ(mask.getStreamData(qpdf_dl_generalized)->getSize(), 4u);
}

}  // namespace
}  // namespace paperwren
