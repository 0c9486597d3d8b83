#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "app/model/signature_ghost.hpp"
#include "app/model/signature_strokes.hpp"

namespace paperwren {
namespace {

PadPoint at(int x, int y) { return std::pair{x, y}; }

uint8_t alpha(const RasterImage& image, int x, int y) { return image.pixel(x, y)[3]; }

TEST(SignatureStrokesTest, StrokesAreDrawnApartAndCroppedToTheDrawing) {
  const auto image = render_signature(
      {std::nullopt, at(10, 10), at(50, 10), std::nullopt, at(100, 10), at(140, 10)});
  ASSERT_TRUE(image);
  // Two pixels of stroke around the points on every side.
  EXPECT_EQ(image->width(), 135);
  EXPECT_EQ(image->height(), 5);
  EXPECT_EQ(image->format(), RasterImage::Format::rgba);
  EXPECT_EQ(alpha(*image, 2, 2), 255);
  EXPECT_EQ(image->pixel(2, 2)[0], 0);
  // Nothing joins the end of the first stroke to the start of the second.
  EXPECT_EQ(alpha(*image, 70, 2), 0);
  EXPECT_EQ(image->pixel(70, 2)[0], 255);
}

TEST(SignatureStrokesTest, NothingDrawnGivesNoImage) {
  EXPECT_FALSE(render_signature({}));
  // Presses without motion record single points, which draw nothing.
  EXPECT_FALSE(render_signature({std::nullopt, at(10, 10), std::nullopt, at(300, 100)}));
}

TEST(SignatureStrokesTest, StrokeBeyondThePadIsClipped) {
  const auto image = render_signature({std::nullopt, at(700, 100), at(900, 100)});
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), SIGNATURE_PAD_WIDTH - 698);
  EXPECT_EQ(image->height(), 5);
}

TEST(SignatureGhostTest, ShrinksKeepingTransparencyAndNeverEnlarges) {
  RasterImage sig(400, 200, RasterImage::Format::rgba, 255, 255, 255, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      uint8_t* p = sig.pixel(x, y);
      p[0] = p[1] = p[2] = 0;
      p[3] = 255;
    }
  }
  const RasterImage ghost = signature_ghost_image(sig, 90, 2.0);
  EXPECT_EQ(ghost.width(), 180);
  EXPECT_EQ(ghost.height(), 90);
  EXPECT_EQ(alpha(ghost, 40, 45), 255);
  EXPECT_EQ(ghost.pixel(40, 45)[0], 0);
  EXPECT_EQ(alpha(ghost, 150, 45), 0);
  EXPECT_EQ(signature_ghost_image(sig, 500, 1.0).width(), 400);
}

TEST(SignatureGhostTest, KeptPerSizeAndMadeFromHalvingsOfALargePhoto) {
  // A photo four times larger than any ghost: its left half opaque black, its right half clear.
  RasterImage sig(2400, 1200, RasterImage::Format::rgba, 255, 255, 255, 0);
  for (int y = 0; y < 1200; ++y) {
    for (int x = 0; x < 1200; ++x) {
      uint8_t* p = sig.pixel(x, y);
      p[0] = p[1] = p[2] = 0;
      p[3] = 255;
    }
  }
  SignatureGhost ghost;
  const RasterImage& first = ghost.image(sig, 200, 1.5);
  const uint8_t* pixels = first.data();
  EXPECT_EQ(first.width(), 300);
  EXPECT_EQ(first.height(), 150);
  EXPECT_EQ(ghost.image(sig, 200, 1.5).data(), pixels) << "the same size is not made again";

  // Each size matches the ghost made straight from the photo, up to the last shade of grey.
  for (const double width : {90.0, 200.0, 377.0, 1000.0, 2000.0}) {
    SCOPED_TRACE(width);
    const RasterImage direct = signature_ghost_image(sig, width, 1.0);
    const RasterImage& kept = ghost.image(sig, width, 1.0);
    ASSERT_EQ(kept.width(), direct.width());
    ASSERT_EQ(kept.height(), direct.height());
    for (const auto& [x, y] : {std::pair{kept.width() / 4, kept.height() / 2},
                               std::pair{kept.width() * 3 / 4, kept.height() / 2}}) {
      EXPECT_NEAR(alpha(kept, x, y), alpha(direct, x, y), 2);
      EXPECT_NEAR(kept.pixel(x, y)[0], direct.pixel(x, y)[0], 2);
    }
  }

  // Another signature of the same size is another ghost.
  RasterImage other(2400, 1200, RasterImage::Format::rgba, 0, 0, 0, 255);
  EXPECT_EQ(alpha(ghost.image(other, 90, 1.0), 80, 20), 255);
}

}  // namespace
}  // namespace paperwren
