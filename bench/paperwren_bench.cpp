// Google Benchmark suite over the document engine and the security services, run on the
// generated corpus. PAPERWREN_BENCH_CORPUS names a folder to keep the corpus in between runs;
// without it the corpus is made in a temporary folder. --smoke uses the tiny corpus and runs
// every benchmark once, so that CI keeps the suite building and running without timing it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/edit_session.hpp"
#include "backend/pdf_backend.hpp"
#include "bench/corpus/corpus.hpp"
#include "bench/open_pipeline.hpp"
#include "bench/thumbnails.hpp"
#include "fuzz/raw_pdf.hpp"
#include "platform/files.hpp"
#include "platform/flate_image.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/app_security.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren::bench {
namespace {

// One page drawn through twenty form XObjects that share one resource dictionary naming all of
// them, as form designers write them: form i draws a frame and form i + 1. Tiny to draw, but the
// resource graph has more paths than any walk could follow.
void write_shared_forms_document(const fs::path& path) {
  // The objects are listed as 1 to 5 and then forms 6 to 25, and every reference below assumes
  // that numbering: form Fi is object 6 + i.
  constexpr int FORMS = 20;
  // Builds a stream object whose /Length is the byte count of data, with any extra dictionary
  // entries after it.
  auto stream = [](const std::string& entries, const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data +
           "\nendstream";
  };
  std::string names;
  for (int i = 0; i < FORMS; ++i)
    names += "/F" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
  // Object 5 is the single resource dictionary. The page and every form point at it, so each form
  // can reach all twenty by name.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources 5 0 R >>",
      stream("", "/F0 Do"), "<< /XObject << " + names + ">> >>"};
  for (int i = 0; i < FORMS; ++i) {
    // Form i strokes a 300 by 300 square shifted 12 points per level: form 0 at (10, 10), form 19
    // at (238, 238).
    const std::string frame =
        std::to_string(10 + 12 * i) + " " + std::to_string(10 + 12 * i) + " 300 300 re S ";
    // Only the last form draws no further form, so drawing F0 runs a chain of twenty Do operators
    // and then stops.
    const std::string next = i + 1 < FORMS ? "/F" + std::to_string(i + 1) + " Do" : "";
    objects.push_back(
        stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 5 0 R", frame + next));
  }
  write_file(path, raw_pdf(objects));
}

// label is appended to the benchmark name; path is the file the benchmark reads.
struct Document {
  const char* label;
  fs::path path;
};

// The closures capture this and copies of the documents, so the Suite must outlive
// RunSpecifiedBenchmarks, as main ensures.
class Suite {
 public:
  Suite(const Corpus& corpus, const fs::path& scratch, bool smoke)
      : corpus_(corpus), scratch_(scratch), smoke_(smoke) {}

  void register_all() {
    const std::vector<Document> all = {{"text", corpus_.text()},
                                       {"images", corpus_.images()},
                                       {"many_pages", corpus_.many_pages()},
                                       {"forms", corpus_.forms()}};
    const Document text{"text", corpus_.text()};
    const Document many{"many_pages", corpus_.many_pages()};
    const Document tenth{"many_pages_tenth", corpus_.many_pages_tenth()};

    for (const auto& doc : {text, many}) {
      add("OpenPipeline/", doc, [this, doc](benchmark::State& state) { open(state, doc); });
    }
    // Captures a copy of text, because this function's locals are gone by the time the benchmarks
    // run.
    add("CandidateCheck/", text, [doc = text](benchmark::State& state) {
      for (auto _ : state) benchmark::DoNotOptimize(validate_pdf_candidate(doc.path));
    });
    add("SafeWorkCopy/", text,
        [this, doc = text](benchmark::State& state) { work_copy(state, doc); });
    add("PageCount/", many, [doc = many](benchmark::State& state) {
      PDFBackend backend;
      backend.open(doc.path);
      for (auto _ : state) benchmark::DoNotOptimize(backend.page_count());
    });
    for (const auto& doc : {tenth, many}) {
      add("ValidateDocumentLimits/", doc, [doc](benchmark::State& state) {
        PDFBackend backend;
        backend.open(doc.path);
        for (auto _ : state) benchmark::DoNotOptimize(validate_document_limits(backend));
        // Items are pages, so the per-page rates of the tenth-size twin and the full document can
        // be compared directly.
        state.SetItemsProcessed(state.iterations() * backend.page_count());
      });
    }
    for (double scale : {0.25, 1.15, 2.0, 4.0}) {
      // substr(0, 4) trims std::to_string's six decimals: 0.25 gives "0.25", 1.15 gives "1.15",
      // 2.0 gives "2.00" and 4.0 gives "4.00".
      add("Render/scale:" + std::to_string(scale).substr(0, 4) + "/", text,
          [doc = text, scale](benchmark::State& state) {
            PDFBackend backend;
            backend.open(doc.path);
            for (auto _ : state) benchmark::DoNotOptimize(backend.render(0, scale));
          });
    }
    for (const auto& doc : all) {
      // Thread count 1 is the single-thread run and 0 is the workers run, the value the driver
      // passes for auto.
      for (int threads : {1, 0}) {
        add(std::string("Thumbnails/") + (threads == 1 ? "one_thread/" : "workers/"), doc,
            [doc, threads](benchmark::State& state) { thumbnails(state, doc, threads); });
      }
    }
    for (const auto& doc : {text, Document{"images", corpus_.images()}}) {
      add("Snapshot/", doc, [this, doc](benchmark::State& state) {
        // Each round overwrites the same target. The byte counter turns the timing into copy
        // throughput.
        const fs::path target = scratch_ / "undo_001_snapshot.pdf";
        for (auto _ : state) copy_file_with_metadata(doc.path, target);
        state.SetBytesProcessed(state.iterations() * fs::file_size(doc.path));
      });
    }
    add("SaveExport/", text, [this, doc = text](benchmark::State& state) { save(state, doc); });
    register_edits(text);
    register_shared_forms();
  }

  // A page whose forms share their resources: rendered for the view and redacted at 300 dpi.
  void register_shared_forms() {
    const Document shared{"shared_forms", scratch_ / "shared_forms.pdf"};
    // Written to the scratch folder when the benchmarks are registered, since this document is not
    // part of the corpus.
    write_shared_forms_document(shared.path);
    add("Render/scale:1.15/", shared, [doc = shared](benchmark::State& state) {
      PDFBackend backend;
      backend.open(doc.path);
      for (auto _ : state) benchmark::DoNotOptimize(backend.render(0, 1.15));
    });
    add("SecureRedact300dpi/", shared, [this, doc = shared](benchmark::State& state) {
      const std::string work = scratch_ / "shared_work.pdf";
      for (auto _ : state) {
        // The redaction changes the file, so a fresh copy is made each round with the timer
        // paused, and only the redaction is measured.
        state.PauseTiming();
        copy_file_with_metadata(doc.path, work);
        state.ResumeTiming();
        secure_redact_raster(work, 0, {{72, 72, 300, 120}});
      }
    });
  }

  // Single-page edits and the security rewrites of the long text document, each on a fresh
  // copy, the way the window edits its work copy: page 700 when the document has it.
  void register_edits(const Document& text) {
    PDFBackend probe;
    // open returns the page count, and halving it keeps the page in range on small corpora: 1500
    // pages give min(699, 750) = 699, the 700th page, and 12 pages give 6.
    const int page = std::min(699, probe.open(text.path) / 2);
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> edits = {
        {"AddText/",
         [page](const std::string& work) {
           PDFBackend backend;
           backend.open(work);
           backend.add_text(page, 72, 72, "Approved");
         }},
        {"TextBoxTenLines/",
         [page](const std::string& work) {
           PageMarks marks;
           for (int i = 0; i < 10; ++i) marks.text(72, 72 + 14.4 * i, "A line of the text box");
           PDFBackend backend;
           backend.open(work);
           backend.add_marks(page, marks);
         }},
        {"Rotate/",
         [page](const std::string& work) {
           PDFBackend backend;
           backend.open(work);
           backend.rotate(page, 90);
         }},
        {"DeletePage/",
         [page](const std::string& work) {
           PDFBackend backend;
           backend.open(work);
           backend.delete_page(page);
         }},
        {"SecureRedact300dpi/",
         [page](const std::string& work) {
           secure_redact_raster(work, page, {{72, 72, 300, 120}});
         }},
        {"Sanitize/", [](const std::string& work) { sanitize_pdf(work); }},
        {"EncryptCopy/",
         [this](const std::string& work) {
           // The protected copy goes to one fixed scratch path and is overwritten each round.
           encrypt_copy(work, scratch_ / "protected.pdf", "secret");
         }},
    };
    for (const auto& [name, edit] : edits) {
      // The init-capture copies the std::function, because the edits vector is destroyed when this
      // function returns and the benchmarks run later.
      add(name, text, [this, doc = text, edit = edit](benchmark::State& state) {
        const std::string work = scratch_ / "work.pdf";
        for (auto _ : state) {
          // The untimed copy restores the pristine document, so every round edits the same
          // starting file.
          state.PauseTiming();
          copy_file_with_metadata(doc.path, work);
          state.ResumeTiming();
          edit(work);
        }
      });
    }
    // The edit of a placed ten-line box, as the edit dialog makes it: the box's old drawing
    // leaves the page and the cover and the new lines go on, in one rewrite. Placing the box
    // beforehand is not timed.
    add("TextBoxTenLinesEdit/", text, [this, doc = text, page](benchmark::State& state) {
      const std::string work = scratch_ / "work.pdf";
      // box builds the placed box's ten lines. The edited set below puts a whiteout rectangle
      // first and then ten new lines at the same heights, 72 to 201.6.
      const auto box = [](const std::string& line) {
        PageMarks marks;
        for (int i = 0; i < 10; ++i) marks.text(72, 72 + 14.4 * i, line);
        return marks;
      };
      PageMarks edited = PageMarks().rect(70, 60, 400, 216, RectKind::whiteout);
      for (int i = 0; i < 10; ++i) edited.text(72, 72 + 14.4 * i, "An edited line of the box");
      for (auto _ : state) {
        state.PauseTiming();
        copy_file_with_metadata(doc.path, work);
        PDFBackend backend;
        backend.open(work);
        // add_marks returns a string naming the placed marks, which replace_marks takes to find
        // the old drawing.
        const std::string placed = backend.add_marks(page, box("A line of the text box"));
        state.ResumeTiming();
        backend.replace_marks(page, placed, edited);
      }
    });
    // The raster encoding of the redaction alone, by zlib level and row filter.
    for (int level : {1, 3, 6}) {
      for (auto [filter, label] : {std::pair{RowFilter::up, "up"},
                                   {RowFilter::paeth, "paeth"},
                                   {RowFilter::adaptive, "adaptive"}}) {
        add("EncodeRedactionRaster/level:" + std::to_string(level) + "/" + label + "/", text,
            [doc = text, page, level, filter = filter](benchmark::State& state) {
              // Rendered once, outside the loop, at 300 / 72 pixels per point, which is 300 pixels
              // per inch.
              const RasterImage image = RenderDocument(doc.path).render(page, 300 / 72.0);
              size_t bytes = 0;
              for (auto _ : state) bytes = deflate_png_rows(image, level, filter).size();
              // kB reports the compressed size from the last round, so a run shows what each level
              // and filter saves as well as what it costs.
              state.counters["kB"] = static_cast<double>(bytes) / 1000;
            });
      }
    }
  }

 private:
  void add(const std::string& prefix, const Document& doc,
           std::function<void(benchmark::State&)> body) {
    // The name is prefix plus label, such as Snapshot/images; the wrapping lambda adapts the
    // std::function to the library's callable.
    auto* b = benchmark::RegisterBenchmark((prefix + doc.label).c_str(),
                                           [body](benchmark::State& state) { body(state); });
    // Real time instead of CPU time, so work done on worker threads, as in the thumbnail runs, is
    // counted in full.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    // Iterations(1) replaces the library's own choice of iteration count.
    if (smoke_) b->Iterations(1);
  }

  void open(benchmark::State& state, const Document& doc) {
    const std::string session = create_private_session_dir();
    for (auto _ : state) {
      const auto opened = open_pipeline(doc.path, session);
      state.PauseTiming();
      // Each open leaves a new work copy in the same session folder; removing it untimed keeps the
      // folder from growing across iterations.
      fs::remove(opened.work_copy);
      state.ResumeTiming();
    }
    cleanup_session_dir(session);
  }

  void work_copy(benchmark::State& state, const Document& doc) {
    const std::string session = create_private_session_dir();
    for (auto _ : state) {
      const auto copy = safe_work_copy(doc.path, session);
      state.PauseTiming();
      fs::remove(copy);
      state.ResumeTiming();
    }
    cleanup_session_dir(session);
  }

  static void thumbnails(benchmark::State& state, const Document& doc, int threads) {
    int pages = 0;
    for (auto _ : state) {
      // pages keeps the last round's count, which is multiplied by the iteration count to give a
      // pages-per-second rate.
      pages = render_thumbnails(doc.path, threads,
                                [](int, RasterImage&& image) { benchmark::DoNotOptimize(image); });
    }
    state.SetItemsProcessed(state.iterations() * pages);
  }

  // The save path as the window runs it: copy beside the target, check the copy (candidate
  // check, a fresh engine, limits, page 0 at 0.1), flush, rename.
  void save(benchmark::State& state, const Document& doc) {
    const std::string target = scratch_ / "saved.pdf";
    // Each round writes and checks the same target path.
    for (auto _ : state) EditSession::write_checked_copy(doc.path, target);
  }

  Corpus corpus_;
  fs::path scratch_;
  bool smoke_;
};

}  // namespace
}  // namespace paperwren::bench

int main(int argc, char** argv) {
  using namespace paperwren;
  using namespace paperwren::bench;
  bool smoke = false;
  std::vector<char*> args;
  // --smoke is removed before benchmark::Initialize, which would otherwise report it as
  // unrecognized; argv[0] stays at the front.
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  // Any argument Google Benchmark did not consume ends the run with status 2.
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

  std::optional<fs::path> made;
  fs::path corpus_dir;
  // An empty value counts as unset and falls back to a temporary folder.
  if (const char* dir = std::getenv("PAPERWREN_BENCH_CORPUS"); dir && *dir) {
    corpus_dir = dir;
  } else {
    // made records that this folder was created here, so only it, and never a folder named by the
    // variable, is removed at the end.
    made = create_temp_dir(system_temp_dir(), "paperwren_bench_");
    corpus_dir = *made;
  }
  int status = 0;
  try {
    // make_corpus reuses a complete corpus of the same size, which lets a kept folder skip
    // regeneration between runs.
    const Corpus corpus = make_corpus(corpus_dir, smoke ? SMALL_CORPUS : FULL_CORPUS);
    const fs::path scratch = create_temp_dir(system_temp_dir(), "paperwren_bench_scratch_");
    Suite suite(corpus, scratch, smoke);
    suite.register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_tree_best_effort(scratch);
  } catch (const std::exception& e) {
    std::cerr << "paperwren_bench: " << e.what() << '\n';
    status = 1;
  }
  // Runs after a failure too, so a temporary corpus does not outlive a failed run.
  if (made) remove_tree_best_effort(*made);
  return status;
}
