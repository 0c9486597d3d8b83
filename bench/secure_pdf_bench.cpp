// Costs of the document security services on a long document, next to the command-line tools
// doing the equivalent work (mutool draw for the render, qpdf for the rewrite), so that the
// ratios can be read off one run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/files.hpp"
#include "platform/flate_image.hpp"
#include "platform/renderer.hpp"
#include "security/secure_pdf.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

// The long document has 1500 pages, and the redacted page is index 750, in the middle.
constexpr int kPages = 1500;
constexpr int kRedactedPage = kPages / 2;

// A page of body text with a heading and a rule, like a typical report page.
testing::PageSpec report_page(int number) {
  testing::PageSpec spec;
  std::string c = "BT /F1 18 Tf 72 730 Td (Section " + std::to_string(number) + ") Tj ET ";
  // Sets a blue stroke of width 2 for the rule from (72, 715) to (540, 715), then 10-point text
  // with 13-point leading; each ' operator below moves down one line before showing its text.
  c += "0.2 0.2 0.6 RG 2 w 72 715 m 540 715 l S BT /F1 10 Tf 72 690 Td 13 TL ";
  for (int line = 0; line < 45; ++line) {
    c += "(Line " + std::to_string(line) +
         ": the quick brown fox jumps over the lazy dog, account 0042-" +
         std::to_string(number * 100 + line) + ") ' ";
  }
  c += "ET";
  spec.content = c;
  return spec;
}

// dir is declared first, so it exists before document and work are built from it; reordering the
// fields would break this.
struct Corpus {
  testing::TempDir dir;
  fs::path document = dir / "long.pdf";
  fs::path work = dir / "work.pdf";
  Corpus() {
    std::vector<testing::PageSpec> pages;
    for (int i = 0; i < kPages; ++i) pages.push_back(report_page(i + 1));
    testing::write_pdf(document, pages);
  }
  // Replaces the work file with the untouched document, so that every timed in-place edit starts
  // from the same input.
  void fresh_work_copy() { fs::copy_file(document, work, fs::copy_options::overwrite_existing); }
};

// A function-local static: the 1500-page document is written on first use, outside any timed loop,
// and shared by all benchmarks.
Corpus &corpus() {
  static Corpus c;
  return c;
}

// Discards the tool's output; a nonzero exit aborts the whole run, so a failed tool never records
// a time.
void run(const std::string &command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::abort();
  }
}

void BM_RedactOnePage(benchmark::State &state) {
  auto &c = corpus();
  for (auto _ : state) {
    // The copy is excluded from the timing, so only the redaction is measured.
    state.PauseTiming();
    c.fresh_work_copy();
    state.ResumeTiming();
    secure_redact_raster(c.work.string(), kRedactedPage, {{72, 100, 400, 300}});
  }
}
// Wall-clock time, because the reference benchmarks spend their time in child processes, whose CPU
// time is not counted in this process.
BENCHMARK(BM_RedactOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// mutool draw -r 300 of the page plus qpdf's linearised rewrite: the bar for BM_RedactOnePage.
void BM_ReferenceDrawAndRewrite(benchmark::State &state) {
  auto &c = corpus();
  const std::string png = (c.dir / "page.png").string();
  const std::string out = (c.dir / "rewritten.pdf").string();
  for (auto _ : state) {
    // mutool numbers pages from 1, so index kRedactedPage is page kRedactedPage + 1 there.
    run("mutool draw -r 300 -o '" + png + "' '" + c.document.string() + "' " +
        std::to_string(kRedactedPage + 1));
    // Reads the document and writes a separate file, so the input needs no fresh copy between
    // iterations.
    run("qpdf --linearize --object-streams=generate --compress-streams=y '" + c.document.string() +
        "' '" + out + "'");
  }
}
BENCHMARK(BM_ReferenceDrawAndRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sanitize(benchmark::State &state) {
  auto &c = corpus();
  for (auto _ : state) {
    state.PauseTiming();
    c.fresh_work_copy();
    state.ResumeTiming();
    // Sanitizing works in place, hence the fresh copy before each timed call.
    sanitize_pdf(c.work.string());
  }
}
BENCHMARK(BM_Sanitize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceQpdfLinearize(benchmark::State &state) {
  auto &c = corpus();
  const std::string out = (c.dir / "rewritten.pdf").string();
  for (auto _ : state) {
    run("qpdf --linearize --object-streams=generate --compress-streams=y '" + c.document.string() +
        "' '" + out + "'");
  }
}
BENCHMARK(BM_ReferenceQpdfLinearize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncryptCopy(benchmark::State &state) {
  auto &c = corpus();
  const std::string out = (c.dir / "protected.pdf").string();
  // The output is a separate file, so the document is never changed and the loop needs no pause.
  for (auto _ : state) encrypt_copy(c.document.string(), out, "password");
}
BENCHMARK(BM_EncryptCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceQpdfEncrypt(benchmark::State &state) {
  auto &c = corpus();
  const std::string out = (c.dir / "protected.pdf").string();
  for (auto _ : state) {
    // The same kind of protection by qpdf: a user and owner password, 256-bit encryption, full
    // printing, no modification, extraction or assembly.
    run("qpdf --object-streams=generate --compress-streams=y --encrypt "
        "password password 256 "
        "--print=full --modify=none --extract=n --assemble=n --annotate=y "
        "--form=y "
        "--accessibility=y -- '" +
        c.document.string() + "' '" + out + "'");
  }
}
BENCHMARK(BM_ReferenceQpdfEncrypt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The raster encoding alone, by zlib level and row filter, on the redacted page at 300 dpi.
void BM_EncodeRaster(benchmark::State &state) {
  // Rendered once and kept for all nine argument pairs; a scale of 300 / 72 turns points into
  // pixels at 300 dpi.
  static const RasterImage page =
      RenderDocument(corpus().document.string()).render(kRedactedPage, 300 / 72.0);
  const int level = static_cast<int>(state.range(0));
  const auto filter = static_cast<RowFilter>(state.range(1));
  size_t bytes = 0;
  for (auto _ : state) bytes = deflate_png_rows(page, level, filter).size();
  // Reports the size of the last encoding in kilobytes of 1000 bytes.
  state.counters["kB"] = static_cast<double>(bytes) / 1000;
}
// 3 levels × 3 filters = 9 runs; range(0) is the zlib level and range(1) the filter. Everything
// runs in this process, so the default CPU time is used.
BENCHMARK(BM_EncodeRaster)
    ->ArgsProduct({{1, 3, 6},
                   {static_cast<int>(RowFilter::up), static_cast<int>(RowFilter::paeth),
                    static_cast<int>(RowFilter::adaptive)}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace paperwren

BENCHMARK_MAIN();
