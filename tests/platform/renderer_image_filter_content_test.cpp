// Content streams encoded with an image codec: refused before anything decodes them, since the
// codecs run to the end of their data without looking at the time limit.
#include <gtest/gtest.h>

#include "platform/renderer/renderer.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

class ImageFilterContentTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ImageFilterContentTest, DrawingAndTextAreRefusedInPlainWords) {
  testing::TempDir dir;
  const auto path = (dir / "content.pdf").string();
  testing::write_bytes(path, testing::image_filter_content_pdf(GetParam()));
  const RenderDocument doc(path);
  const std::string refusal =
      "The page's content is encoded as an image, which Paperwren does not display.";
  try {
    doc.render(0, 1.0);
    ADD_FAILURE() << "drawn";
  } catch (const RenderTimeout&) {
    ADD_FAILURE() << "stopped by the time limit, not refused";
  } catch (const RenderError& e) {
    EXPECT_EQ(e.what(), refusal);
  }
  try {
    doc.page_text(0);
    ADD_FAILURE() << "read";
  } catch (const RenderError& e) {
    EXPECT_EQ(e.what(), refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, ImageFilterContentTest,
                         ::testing::Values("/JBIG2Decode", "/DCTDecode", "/JPXDecode",
                                           "/CCITTFaxDecode", "/DCT", "/CCF",
                                           "[/FlateDecode /JBIG2Decode]"));

}  // namespace
}  // namespace paperwren
