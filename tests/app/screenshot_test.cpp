#include <cstdlib>
#include <filesystem>

#include "tests/app/app_fixture.hpp"

namespace paperwren::testing {
namespace {

using ScreenshotTest = AppTest;

// Saves a picture of the whole window with a document open, for people to look at.
TEST_F(ScreenshotTest, WindowWithADocumentOpen) {
  start();
  std::vector<PageSpec> pages;
  for (const char* text : {"Quarterly report", "Second page", "Appendix", "Notes"}) {
    pages.push_back(text_page(text));
  }
  open_document(pages);
  call({"raise", "."});
  settle(300);

  const fs::path dir = PAPERWREN_SCREENSHOT_DIR;
  fs::create_directories(dir);
  const fs::path shot = dir / "main_window.png";
  fs::remove(shot);
  const std::string window = call({"wm", "frame", "."});
  const std::string command = "import -window " + window + " " + shot.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(fs::exists(shot));
  EXPECT_EQ(read_bytes(shot).substr(1, 3), "PNG");
}

}  // namespace
}  // namespace paperwren::testing
