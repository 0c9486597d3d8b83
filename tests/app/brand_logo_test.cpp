/*
 * Checks the header's brand. The bundled logo image is shrunk to fit the header, and a logo file
 * that is missing or not an image leaves the name and maker as two stacked text labels.
 */
#include "app/brand_logo.hpp"

#include "tests/app/app_fixture.hpp"

namespace paperwren::testing {
namespace {

using BrandLogoTest = AppTest;

TEST_F(BrandLogoTest, LogoFileIsShrunkToFitTheHeader) {
  // 1200 x 400 scaled by 0.17 gives 204 x 68, which keeps the 3 to 1 shape inside the
  // 72-pixel-tall header.
  start();  // the bundled logo is 1200 x 400
  const auto image = widget(".header.logo.image");
  ASSERT_TRUE(image.exists());
  const std::string photo = image.cget("-image");
  EXPECT_EQ(call({"image", "width", photo}), "204");
  EXPECT_EQ(call({"image", "height", photo}), "68");
  EXPECT_EQ(widget(".header.logo").winfo("width"), 300);
  EXPECT_EQ(widget(".header.logo").winfo("height"), 72);
}

TEST_F(BrandLogoTest, MissingOrBrokenLogoShowsTheNameInText) {
  TempDir broken;
  write_bytes(broken / BrandLogo::FILE_NAME, "not an image");
  TempDir empty;
  for (const fs::path& dir : {empty.path(), broken.path()}) {
    SCOPED_TRACE(dir);
    start(dir);
    EXPECT_FALSE(widget(".header.logo.image").exists());
    EXPECT_EQ(widget(".header.logo.text.name").cget("-text"), "Paperwren");
    EXPECT_EQ(widget(".header.logo.text.maker").cget("-text"), "BY ORVIK LABS");
    // One above the other.
    EXPECT_LT(widget(".header.logo.text.name").winfo("y"),
              widget(".header.logo.text.maker").winfo("y"));
    // Each pass ends with a fresh interpreter and fresh dialogs, so the next start builds a new
    // window; TearDown still runs once after the loop.
    app.reset();
    tk.reset();
    SetUp();
  }
}

}  // namespace
}  // namespace paperwren::testing
