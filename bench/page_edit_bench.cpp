// Cost of single-page edits on a long document: each should stay close to one parse and one
// write of the file, whatever the page's position.
#include <benchmark/benchmark.h>

#include "backend/pdf_backend.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

constexpr int kPages = 1500;
constexpr int kPage = 700;

class LongDocument {
 public:
  LongDocument() {
    path_ = (dir_ / "long.pdf").string();
    testing::write_blank_pdf(path_, kPages);
  }
  const std::string& path() const { return path_; }

 private:
  testing::TempDir dir_;
  std::string path_;
};

void BM_AddTextOnPage700(benchmark::State& state) {
  LongDocument doc;
  PDFBackend backend;
  backend.open(doc.path());
  for (auto _ : state) backend.add_text(kPage, 72, 72, "Benchmark line");
}
BENCHMARK(BM_AddTextOnPage700)->Unit(benchmark::kMillisecond);

void BM_TenLinesInOneBatch(benchmark::State& state) {
  LongDocument doc;
  PDFBackend backend;
  backend.open(doc.path());
  for (auto _ : state) {
    PageMarks marks;
    for (int i = 0; i < 10; ++i) marks.text(72, 72 + 16.0 * i, "Benchmark line", 12);
    backend.add_marks(kPage, marks);
  }
}
BENCHMARK(BM_TenLinesInOneBatch)->Unit(benchmark::kMillisecond);

void BM_RotatePage700(benchmark::State& state) {
  LongDocument doc;
  PDFBackend backend;
  backend.open(doc.path());
  for (auto _ : state) backend.rotate(kPage, 90);
}
BENCHMARK(BM_RotatePage700)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace paperwren

BENCHMARK_MAIN();
