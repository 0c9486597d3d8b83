#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/raw_pdf.hpp"
#include "fuzz/targets.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren::fuzz {

namespace {

// A sound one-page file around `content`, so that every mutation reaches the content
// interpreter instead of breaking the file's structure. The page offers a font, an image, a
// form XObject, an extended graphics state and a shading to the content.
std::string page_around(const std::string& content) {
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R >> /XObject << /Im1 6 0 R /X1 7 0 R >> /ExtGState << /G1 << /CA 0.5 "
      "/ca 0.5 /BM /Multiply >> >> /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB "
      "/Coords [0 0 300 300] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
      "/N 1 >> >> >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Length 12 >>\nstream\n\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff"
      "\x00\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 17 >>\nstream\n0 0 m 100 "
      "100 l S\nendstream",
  };
  return raw_pdf(objects);
}

}  // namespace

int fuzz_render_content(const uint8_t* data, size_t size) {
  return guarded([&] {
    const std::string pdf = page_around(std::string(reinterpret_cast<const char*>(data), size));
    RenderDocument doc(
        write_input(reinterpret_cast<const uint8_t*>(pdf.data()), pdf.size()).string());
    guarded([&] { doc.render(0, 1.0); });
    guarded([&] { doc.page_text(0); });
  });
}

}  // namespace paperwren::fuzz
