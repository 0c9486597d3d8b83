// Cost of the window's history on a long document: a checkpoint is one file copy, an undo or a
// redo a copy, a rename and the reopen that follows it.
#include <benchmark/benchmark.h>

#include "app/model/undo_history.hpp"
#include "backend/pdf_backend.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

constexpr int PAGES = 1500;

class Session {
 public:
  Session() { testing::write_blank_pdf(work, PAGES); }
  testing::TempDir dir;
  std::string work = (dir / "document_0000000000000000.pdf").string();
  UndoHistory history{dir.path().string()};
};

void BM_Checkpoint(benchmark::State& state) {
  Session session;
  for (auto _ : state) session.history.checkpoint(session.work, "Edit");
}
BENCHMARK(BM_Checkpoint)->Unit(benchmark::kMillisecond);

void BM_UndoThenRedoWithReopen(benchmark::State& state) {
  Session session;
  session.history.checkpoint(session.work, "Edit");
  PDFBackend backend;
  for (auto _ : state) {
    session.history.undo(session.work);
    backend.open(session.work);
    session.history.redo(session.work);
    backend.open(session.work);
  }
}
BENCHMARK(BM_UndoThenRedoWithReopen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace paperwren

BENCHMARK_MAIN();
