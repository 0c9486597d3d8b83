/*
 * Checks open_pipeline. On success it puts a byte-identical work copy in the session directory,
 * reports the page count and renders the first page at the default scale of 1.15. For input that
 * the security checks refuse, it throws AppSecurityError with the user-facing message and leaves
 * the session directory empty.
 */
#include "bench/open_pipeline.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "security/app_security.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren::bench {
namespace {

using namespace paperwren::testing;

TEST(OpenPipeline, GivesTheWorkCopyThePageCountAndTheFirstPageAtTheDefaultScale) {
  TempDir dir;
  const fs::path source = dir / "report.pdf";
  // The second page has another size, so the expected dimensions show that the first page is the
  // one rendered.
  write_pdf(source, {text_page("One"), text_page("Two", {0, 0, 300, 300})});
  const fs::path session = dir / "session";
  fs::create_directory(session);

  const auto opened = open_pipeline(source, session);
  EXPECT_EQ(opened.page_count, 2);
  EXPECT_EQ(opened.first_page.width(), 704);   // ceil(612 x 1.15)
  EXPECT_EQ(opened.first_page.height(), 911);  // ceil(792 x 1.15)
  EXPECT_EQ(fs::path(opened.work_copy).parent_path(), session);
  EXPECT_EQ(read_bytes(opened.work_copy), read_bytes(source));
  EXPECT_TRUE(opened.reading) << "left to be freed after the first page is handed over";
}

TEST(OpenPipeline, RefusesWhatTheInputChecksRefuse) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* message;
  } cases[] = {
      {"not a PDF", [](const fs::path& p) { write_bytes(p, "hello, world"); },
       "The selected file does not contain a valid PDF header."},
      {"too many pages", [](const fs::path& p) { write_blank_pdf(p, MAX_PAGES + 1); },
       "The PDF has 5001 pages; the safety limit is 5000."},
      {"oversized page",
       [](const fs::path& p) {
         write_pdf(p, {text_page("x", {0, 0, 20000.5, 100})});
       },
       "Page 1 has unsafe or invalid dimensions."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path source = dir / "input.pdf";
    c.make(source);
    const fs::path session = dir / "session";
    fs::create_directory(session);
    try {
      // Must throw; if it returns, ADD_FAILURE marks the case as failed, and the emptiness check
      // below still runs.
      open_pipeline(source, session);
      ADD_FAILURE() << "accepted";
    } catch (const AppSecurityError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The window's open sequence: a refused document leaves no work copy behind.
    EXPECT_TRUE(list_dir(session).empty());
  }
}

}  // namespace
}  // namespace paperwren::bench
