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

  save_screenshot("main_window.png");
}

}  // namespace
}  // namespace paperwren::testing
