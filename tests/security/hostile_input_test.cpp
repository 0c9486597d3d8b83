// Hostile and broken files: every one ends in a clear error or a correct result, within bounded
// time and memory, and nothing in a file is ever run or followed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <qpdf/QPDF.hh>
#include <string>

#include "backend/pdf_backend.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/app_security.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/hostile_pdfs.hpp"
#include "tests/fixtures/pdf_checks.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using namespace paperwren::testing;

// The window's Open, then the first page rendered as the view does: the error's text, or "" when
// the document was taken over and drawn.
std::string open_and_show(const fs::path& file, const fs::path& session) {
  try {
    validate_pdf_candidate(file.string());
    const std::string work = safe_work_copy(file.string(), session.string());
    PDFBackend backend;
    backend.open(work);
    validate_document_limits(backend);
    backend.render(0, 1.15);
    backend.render(0, 0.18);
    return "";
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return what.empty() ? "(an error without a message)" : what;
  }
}

class HostileInputTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    write_bytes(dir_ / name, bytes);
    return dir_ / name;
  }
  fs::path session() {
    fs::create_directories(dir_ / "session");
    return dir_ / "session";
  }
  TempDir dir_;
};

TEST_F(HostileInputTest, ActionsAreNeitherRunNorFollowed) {
  const fs::path marker = dir_ / "launched";
  const fs::path file = write("scripts.pdf", script_actions_pdf(marker.string()));

  EXPECT_EQ(open_and_show(file, session()), "");
  RenderDocument doc(file.string());
  doc.render(0, 4.0);
  doc.page_text(0);
  PDFBackend backend;
  backend.open(file.string());
  backend.page_display(0);
  auto pdf = backend.load();
  backend._atomic_writer(*pdf);
  atomic_export(file.string(), (dir_ / "saved.pdf").string());
  EXPECT_FALSE(fs::exists(marker));

  // The command the file carries does create the marker when something runs it.
  ASSERT_EQ(std::system(("touch " + marker.string()).c_str()), 0);
  EXPECT_TRUE(fs::exists(marker));
}

TEST_F(HostileInputTest, PasswordProtectedFileGivesAClearError) {
  write_encrypted_pdf(dir_ / "locked.pdf", "secret");
  EXPECT_EQ(open_and_show(dir_ / "locked.pdf", session()),
            "The PDF is protected by a password and cannot be opened.");

  // Without a user password the file opens like any other.
  write_encrypted_pdf(dir_ / "owner_only.pdf", "");
  EXPECT_EQ(open_and_show(dir_ / "owner_only.pdf", session()), "");
}

// Files of a few kilobytes that expand into gigabytes of data or billions of drawing operations.
struct BombCase {
  const char* name;
  std::string (*bytes)();
  const char* error;
  // Bombs refused for their size get room enough that a loaded machine still reaches the size
  // limit first; the operation flood is what the time limit is for.
  int time_limit_ms = 15000;
};

void PrintTo(const BombCase& c, std::ostream* os) { *os << c.name; }

class BombTest : public HostileInputTest, public ::testing::WithParamInterface<BombCase> {};

TEST_P(BombTest, RenderAndTextStopWithinBoundedTimeAndMemory) {
  const fs::path file = write("bomb.pdf", GetParam().bytes());
  ASSERT_LT(fs::file_size(file), 64u * 1024);
  const std::string expected = GetParam().error;

  const auto result = run_in_child(
      [&] {
        set_render_time_limit(std::chrono::milliseconds(GetParam().time_limit_ms));
        RenderDocument doc(file.string());
        int matched = 0;
        try {
          doc.render(0, 1.15);
        } catch (const RenderError& e) {
          matched += e.what() == expected;
        }
        try {
          doc.page_text(0);
        } catch (const RenderError& e) {
          matched += e.what() == expected;
        }
        return matched == 2 ? 0 : 1;
      },
      {.timeout = std::chrono::seconds(60), .file_size = std::nullopt});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << "signal " << result.signal;
  EXPECT_LT(result.max_rss_kb, 1024 * 1024) << "kB at peak";
}

constexpr const char* TOO_MUCH = "The page holds more content than Paperwren can safely display.";

INSTANTIATE_TEST_SUITE_P(
    Bombs, BombTest,
    ::testing::Values(BombCase{"content_inflating_to_4_gib",
                               [] { return inflation_bomb_pdf(4ull << 30); }, TOO_MUCH},
                      BombCase{"image_of_3_6_gigapixels", [] { return image_bomb_pdf(60000); },
                               TOO_MUCH},
                      BombCase{"inline_image_of_3_6_gigapixels",
                               [] { return inline_image_bomb_pdf(60000); }, TOO_MUCH},
                      BombCase{"hex_whitespace_inflating_to_16_gib",
                               [] { return hex_whitespace_bomb_pdf(16ull << 30); }, TOO_MUCH},
                      BombCase{"forms_nested_to_a_billion_operations",
                               [] { return nested_forms_bomb_pdf(7, 20); },
                               "The page takes too long to render.", 3000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileInputTest, CompressedContentWithinTheBudgetIsDrawn) {
  EXPECT_EQ(open_and_show(write("content.pdf", inflation_bomb_pdf(8 << 20)), session()), "");
  EXPECT_EQ(open_and_show(write("image.pdf", image_bomb_pdf(3000)), session()), "");
  EXPECT_EQ(open_and_show(write("inline.pdf", inline_image_bomb_pdf(3000)), session()), "");
}

// Forms that share one resource dictionary naming all of them make a graph with more paths than
// atoms in the universe; the page itself draws twenty forms and one line.
TEST_F(HostileInputTest, FormsSharingTheirResourcesAreDrawn) {
  const fs::path file = write("shared.pdf", shared_resource_forms_pdf(20));
  ASSERT_EQ(open_and_show(file, session()), "");
  const RasterImage image = RenderDocument(file.string()).render(0, 1.0);
  // The last form's line runs from (72, 72) to (540, 720) in user space.
  EXPECT_TRUE(is_dark(image, 306, 396));
  EXPECT_TRUE(is_white(image, 100, 100));
}

struct BrokenCase {
  const char* name;
  std::string (*bytes)();
  // "" when the document must open and draw; else a part of the error's text.
  const char* error;
};

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenFileTest : public HostileInputTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileTest, EndsInAClearErrorOrACorrectResult) {
  const fs::path file = write("broken.pdf", GetParam().bytes());
  const std::string error = open_and_show(file, session());
  if (*GetParam().error == '\0') {
    EXPECT_EQ(error, "");
    // What opened was repaired where needed: the work copy is a sound file.
    for (const auto& copy : list_dir(session())) EXPECT_TRUE(passes_qpdf_check(copy));
  } else {
    // One sentence for the user, never the library's text or the work copy's path.
    EXPECT_EQ(error, GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"page_tree_lists_itself", self_kid_page_tree_pdf, ""},
        BrokenCase{"page_tree_nodes_list_each_other", two_node_page_tree_cycle_pdf, ""},
        BrokenCase{"page_tree_cycle_over_two_pages", page_tree_cycle_pdf, ""},
        BrokenCase{"root_kids_empty", [] { return pages_outside_page_tree_pdf(""); }, ""},
        BrokenCase{"page_count_negative", [] { return page_count_pdf("-1"); }, ""},
        BrokenCase{"page_count_beyond_32_bits", [] { return page_count_pdf("3555555555555"); }, ""},
        BrokenCase{"page_count_two_billion", [] { return page_count_pdf("2000000000"); }, ""},
        BrokenCase{"inner_count_understated", wrong_inner_count_pdf, ""},
        BrokenCase{"page_named_twice", page_named_twice_pdf, ""},
        BrokenCase{"renderer_sees_no_pages", zero_count_pdf, ""},
        BrokenCase{"forms_sharing_resources_20_deep", [] { return shared_resource_forms_pdf(20); },
                   ""},
        BrokenCase{"form_parent_cycle", form_parent_cycle_pdf, ""},
        BrokenCase{"page_parent_cycle", page_parent_cycle_pdf,
                   "Page 1 has unsafe or invalid dimensions."},
        BrokenCase{"content_nested_a_million_deep",
                   [] { return deeply_nested_content_pdf(1000000); },
                   "The page cannot be displayed."},
        BrokenCase{"media_box_reversed", [] { return media_box_pdf("612 792 0 0"); }, ""},
        BrokenCase{"media_box_negative", [] { return media_box_pdf("0 0 -612 -792"); }, ""},
        BrokenCase{"media_box_empty", [] { return media_box_pdf("0 0 0 792"); },
                   "Page 1 has unsafe or invalid dimensions."},
        BrokenCase{"media_box_huge", [] { return media_box_pdf("0 0 99999999999 99999999999"); },
                   "Page 1 has unsafe or invalid dimensions."},
        BrokenCase{"media_box_too_many_digits",
                   [] { return media_box_pdf("0 0 612 99999999999999999999999999999999"); },
                   "Page 1 has unsafe or invalid dimensions."},
        BrokenCase{"xref_offsets_shifted",
                   [] { return broken_xref_pdf(XrefDamage::offsets_shifted); }, ""},
        BrokenCase{"xref_table_missing", [] { return broken_xref_pdf(XrefDamage::table_missing); },
                   ""},
        BrokenCase{"startxref_garbage",
                   [] { return broken_xref_pdf(XrefDamage::startxref_garbage); }, ""},
        BrokenCase{"trailer_missing", [] { return broken_xref_pdf(XrefDamage::trailer_missing); },
                   ""},
        BrokenCase{"not_a_document", [] { return std::string("%PDF-1.7\nno objects at all\n"); },
                   "The PDF is damaged and cannot be repaired."},
        BrokenCase{"rotate_beyond_64_bits", [] { return rotate_pdf("99999999999999999999999"); },
                   "Page 1 has unsafe or invalid dimensions."}),
    [](const auto& info) { return std::string(info.param.name); });

// Address checking pads each of the object library's allocations for a million cross-reference
// entries.
#ifdef __SANITIZE_ADDRESS__
constexpr long MILLION_PAGES_PEAK_KB = 2 * 1024 * 1024;
#else
constexpr long MILLION_PAGES_PEAK_KB = 1024 * 1024;
#endif

// A million tiny pages are refused for their number at the cost of the first few thousand,
// not of a page list of a million entries (gigabytes and most of a minute). Reading the file's
// million cross-reference entries still takes seconds, hence the generous time.
TEST_F(HostileInputTest, MillionPagesAreRefusedWithinBoundedTimeAndMemory) {
  const fs::path file = dir_ / "million.pdf";
  write_many_pages_pdf(file, 1000000);
  const auto result = run_in_child(
      [&] {
        try {
          validate_pdf_candidate(file.string());
          PDFBackend backend;
          backend.open(file.string());
          validate_document_limits(backend);
        } catch (const AppSecurityError& e) {
          return std::string(e.what()) == "The PDF has 1000000 pages; the safety limit is 5000."
                     ? 0
                     : 2;
        }
        return 1;
      },
      {.timeout = std::chrono::seconds(30), .file_size = std::nullopt});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << "signal " << result.signal;
  EXPECT_LT(result.max_rss_kb, MILLION_PAGES_PEAK_KB) << "kB at peak";
}

// The object library refuses this tree on open; the renderer, which the window also uses on its
// own, must not hang on it either.
TEST_F(HostileInputTest, RendererRefusesAPageTreeItsLookupWouldLoopIn) {
  const fs::path file = write("direct_node.pdf", direct_page_tree_node_pdf());
  const auto result = run_in_child(
      [&] {
        RenderDocument doc(file.string());
        int refused = 0;
        for (int i = 0; i < 2; ++i) {
          try {
            i == 0 ? (void)doc.render(0, 1.0) : (void)doc.page_text(0);
          } catch (const RenderError& e) {
            refused += std::string(e.what()) == "The PDF's page tree is damaged.";
          }
        }
        return refused == 2 ? 0 : 1;
      },
      {.timeout = std::chrono::seconds(20), .file_size = std::nullopt});
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
}

class HugeRotateTest : public HostileInputTest,
                       public ::testing::WithParamInterface<const char*> {};

// Whatever /Rotate holds, the page shows upright or turned by a quarter, at its own size.
TEST_P(HugeRotateTest, PageShowsAtItsOwnSize) {
  const fs::path file = write("rotate.pdf", rotate_pdf(GetParam()));
  ASSERT_EQ(open_and_show(file, session()), "");
  PDFBackend backend;
  backend.open(file.string());
  const PageDisplay shown = backend.page_display(0);
  const bool upright = shown.width == 612 && shown.height == 792;
  const bool turned = shown.width == 792 && shown.height == 612;
  EXPECT_TRUE(upright || turned) << shown.width << " x " << shown.height;
  const RasterImage image = backend.render(0, 1.0);
  EXPECT_EQ(image.width(), static_cast<int>(shown.width));
  EXPECT_EQ(image.height(), static_cast<int>(shown.height));
}

INSTANTIATE_TEST_SUITE_P(Values, HugeRotateTest,
                         ::testing::Values("4611686018427387904", "-4611686018427387904",
                                           "2147483647", "-270", "45", "1e9", "360.5"));

TEST_F(HostileInputTest, TruncatedFilesEndInAnErrorOrTheirPages) {
  write_pdf(dir_ / "whole.pdf", {text_page("One"), text_page("Two"), text_page("Three")});
  const std::string whole = read_bytes(dir_ / "whole.pdf");
  for (double keep : {0.02, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99}) {
    SCOPED_TRACE(keep);
    const auto cut = static_cast<size_t>(whole.size() * keep);
    const fs::path file = write("cut.pdf", whole.substr(0, cut));
    if (open_and_show(file, session()).empty()) {
      // What survives is the document's own pages, drawn at their own size.
      PDFBackend backend;
      backend.open(file.string());
      EXPECT_LE(backend.page_count(), 3);
      EXPECT_EQ(backend.render(0, 1.0).width(), 612);
    }
  }
}

struct ScaleCase {
  const char* name;
  double scale;
  bool drawn;
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class LargestPageTest : public HostileInputTest, public ::testing::WithParamInterface<ScaleCase> {};

// A page of the largest accepted size passes the limits; at the largest zoom and at 300 dpi it
// would need billions of pixels, which the renderer refuses before allocating anything.
TEST_P(LargestPageTest, RendersOnlyWithinThePixelCap) {
  const fs::path file = write("largest.pdf", media_box_pdf("0 0 20000 20000"));
  PDFBackend backend;
  backend.open(file.string());
  ASSERT_TRUE(validate_document_limits(backend));
  const double scale = GetParam().scale;
  const int side = static_cast<int>(std::ceil(20000 * scale));
  if (GetParam().drawn) {
    const RasterImage image = backend.render(0, scale);
    EXPECT_EQ(image.width(), side);
    EXPECT_EQ(image.height(), side);
  } else {
    try {
      backend.render(0, scale);
      ADD_FAILURE() << "a " << side << " pixel square page was drawn";
    } catch (const RenderError& e) {
      EXPECT_STREQ(e.what(), "The page is too large to render at this scale.");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, LargestPageTest,
                         ::testing::Values(ScaleCase{"thumbnail", 0.18, true},
                                           ScaleCase{"smallest_zoom", 0.25, true},
                                           ScaleCase{"largest_zoom", 4.0, false},
                                           ScaleCase{"print_300_dpi", 300.0 / 72, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paperwren
