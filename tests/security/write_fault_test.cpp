// Faults while a file is rewritten: a write that fails part-way, and a process killed at any
// moment of a save, never leave the user's file or the work copy half written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <qpdf/QPDF.hh>
#include <random>
#include <string>

#include "backend/pdf_backend.hpp"
#include "security/app_security.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/form_fixtures.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using namespace paperwren::testing;

// The save check that the window runs on the export's temporary file.
void check_saved(const std::string& temp) {
  validate_pdf_candidate(temp);
  PDFBackend check;
  check.open(temp);
  validate_document_limits(check);
  check.render(0, 0.1);
}

// Every operation that rewrites the work copy or the user's file. Operations that rewrite a file
// join this table.
struct Rewrite {
  const char* name;
  // Runs the operation on the work copy, for a save on behalf of the user's file.
  void (*run)(const fs::path& work, const fs::path& user);
  // Writes the document of `version` over `target` as the operation writes its result; none for
  // an edit whose result is its own and not a given version.
  void (*write_version)(const fs::path& version, const fs::path& target);
  // Whether the result is `version` byte for byte (else the operation's own serialisation).
  bool verbatim;
  // Whether the operation's target is the work copy (else the user's file).
  bool targets_work_copy;
};

void engine_rewrite(const fs::path& work, const fs::path&) {
  PDFBackend backend;
  backend.open(work.string());
  auto pdf = backend.load();
  backend._atomic_writer(*pdf);
}

void engine_write(const fs::path& version, const fs::path& target) {
  PDFBackend backend;
  backend.open(target.string());
  auto pdf = load_pdf(version.string());
  backend._atomic_writer(*pdf);
}

void checked_export(const fs::path& work, const fs::path& user) {
  atomic_export(work.string(), user.string(), check_saved);
}

// An engine edit of the work copy's first page.
template <void (*Edit)(PDFBackend&)>
void engine_edit(const fs::path& work, const fs::path&) {
  PDFBackend backend;
  backend.open(work.string());
  Edit(backend);
}

void text_mark(PDFBackend& b) { b.add_text(0, 72, 72, "Fault", 14, "Courier", {1, 0, 0}); }
void rect_mark(PDFBackend& b) { b.add_rect(0, 50, 50, 200, 80, "highlight"); }
void stroke_mark(PDFBackend& b) { b.add_stroke(0, {{10, 10}, {60, 90}, {120, 40}}, 3); }
void check_mark(PDFBackend& b) { b.add_check(0, 300, 300); }
void image_mark(PDFBackend& b) {
  b.add_image(0, 100, 100, RasterImage(4, 4, RasterImage::Format::rgba, 0, 128, 255, 128), 40);
}
void mark_batch(PDFBackend& b) {
  PageMarks marks;
  marks.text(72, 72, "Batch").rect(10, 10, 90, 40, "whiteout").check(200, 200);
  b.add_marks(0, marks);
}
void rotate_page(PDFBackend& b) { b.rotate(0, 90); }
void delete_first_page(PDFBackend& b) { b.delete_page(0); }
void set_fields(PDFBackend& b) { b.update_fields({{"Name", "Bob"}}); }
void flatten_fields(PDFBackend& b) { b.fill_and_flatten_fields({{"Name", "Bob"}}); }

void redact(const fs::path& work, const fs::path&) {
  secure_redact_raster(work.string(), 0, {{10, 10, 200, 100}}, 72);
}

void sanitize(const fs::path& work, const fs::path&) {
  sanitize_pdf(work.string(), {.annotations = true});
}

void protect(const fs::path& work, const fs::path& user) {
  encrypt_copy(work.string(), user.string(), "user secret", "owner secret");
}

const Rewrite REWRITES[] = {
    {"engine_rewrite", engine_rewrite, engine_write, false, true},
    {"checked_export", checked_export, checked_export, true, false},
    {"add_text", engine_edit<text_mark>, nullptr, false, true},
    {"add_rect", engine_edit<rect_mark>, nullptr, false, true},
    {"add_stroke", engine_edit<stroke_mark>, nullptr, false, true},
    {"add_check", engine_edit<check_mark>, nullptr, false, true},
    {"add_image", engine_edit<image_mark>, nullptr, false, true},
    {"add_marks", engine_edit<mark_batch>, nullptr, false, true},
    {"rotate", engine_edit<rotate_page>, nullptr, false, true},
    {"delete_page", engine_edit<delete_first_page>, nullptr, false, true},
    {"update_fields", engine_edit<set_fields>, nullptr, false, true},
    {"fill_and_flatten_fields", engine_edit<flatten_fields>, nullptr, false, true},
    {"secure_redact_raster", redact, nullptr, false, true},
    {"sanitize_pdf", sanitize, nullptr, false, true},
    {"encrypt_copy", protect, nullptr, false, false},
};

void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.name; }

// Pages with enough drawing that a rewrite takes many writes.
std::vector<PageSpec> heavy_pages(int count, int seed) {
  std::mt19937 random(seed);
  std::vector<PageSpec> pages(count);
  for (auto& page : pages) {
    for (int i = 0; i < 2000; ++i) {
      page.content += std::to_string(random() % 612) + " " + std::to_string(random() % 792) +
                      " m " + std::to_string(random() % 612) + " " +
                      std::to_string(random() % 792) + " l S\n";
    }
  }
  return pages;
}

// Heavy pages with a text field on the first, so that the form operations have work to do.
void write_heavy_form(const fs::path& path) {
  FormSpec spec;
  spec.pages = heavy_pages(12, 1);
  spec.fields = {text_field("Name", 0, Box{100, 700, 300, 720}, "(Alice)")};
  write_form_pdf(path, spec);
}

class WriteFaultTest : public ::testing::TestWithParam<Rewrite> {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "session");
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "user");
    work_ = dir_ / "session" / "document_0000000000000000.pdf";
    user_ = dir_ / "user" / "report.pdf";
    write_heavy_form(work_);
    write_pdf(user_, {text_page("The user's file")});
  }
  TempDir dir_;
  fs::path work_;
  fs::path user_;
};

TEST_P(WriteFaultTest, WriteFailingPartWayChangesNothing) {
  const std::string work_before = read_bytes(work_);
  const std::string user_before = read_bytes(user_);
  ASSERT_GT(work_before.size(), 64u * 1024);

  const fs::path tmp = dir_ / "tmp";
  const auto result = run_in_child(
      [&] {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        try {
          GetParam().run(work_, user_);
        } catch (const std::exception&) {
          return 0;
        }
        return 1;
      },
      {.timeout = std::chrono::seconds(60), .file_size = work_before.size() / 2});
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exit_code, 0) << "the rewrite did not report the failed write";
  // Compared whole, reported by size: a diff of binary files helps nobody.
  const std::string work_after = read_bytes(work_);
  const std::string user_after = read_bytes(user_);
  EXPECT_TRUE(work_after == work_before) << work_after.size() << " of " << work_before.size();
  EXPECT_TRUE(user_after == user_before) << user_after.size() << " of " << user_before.size();
  // No temporary file is left behind either.
  EXPECT_EQ(list_dir(dir_ / "user"), std::vector<fs::path>{user_});
  EXPECT_EQ(list_dir(dir_ / "session"), std::vector<fs::path>{work_});
  EXPECT_EQ(list_dir(dir_ / "tmp"), std::vector<fs::path>{});
}

// Two complete versions are saved in turn until the process is killed: whenever that happens,
// the target is one of them, whole.
class SaveLoopTest : public WriteFaultTest {};

TEST_P(SaveLoopTest, KilledSaveLoopLeavesOldOrNewFile) {
  const fs::path a = dir_ / "a.pdf";
  const fs::path b = dir_ / "b.pdf";
  write_pdf(a, heavy_pages(8, 2));
  write_pdf(b, heavy_pages(5, 3));
  const std::string a_bytes = read_bytes(a);
  const std::string b_bytes = read_bytes(b);
  const fs::path target = GetParam().targets_work_copy ? work_ : user_;
  fs::copy_file(a, target, fs::copy_options::overwrite_existing);

  const fs::path tmp = dir_ / "tmp";
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    const auto delay = std::chrono::milliseconds(5 + random() % 120);
    const auto result = run_in_child(
        [&] {
          ::setenv("TMPDIR", tmp.c_str(), 1);
          for (int i = 0;; ++i) GetParam().write_version(i % 2 ? b : a, target);
          return 0;
        },
        {.timeout = delay, .file_size = std::nullopt});
    ASSERT_TRUE(result.timed_out) << "the save loop ended by itself";

    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " ms");
    if (!GetParam().verbatim) {
      // The operation's own serialisation: it must parse without repair and hold one of the two
      // page counts.
      QPDF pdf;
      pdf.processFile(target.c_str());
      const int pages = static_cast<int>(pdf.getAllPages().size());
      EXPECT_FALSE(pdf.anyWarnings());
      EXPECT_TRUE(pages == 8 || pages == 5) << pages;
    } else {
      const std::string now = read_bytes(target);
      EXPECT_TRUE(now == a_bytes || now == b_bytes) << now.size() << " bytes";
    }
  }
}

std::vector<Rewrite> saves_of_versions() {
  std::vector<Rewrite> out;
  for (const auto& r : REWRITES) {
    if (r.write_version) out.push_back(r);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Rewrites, WriteFaultTest, ::testing::ValuesIn(REWRITES),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Saves, SaveLoopTest, ::testing::ValuesIn(saves_of_versions()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paperwren
