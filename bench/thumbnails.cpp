#include "bench/thumbnails.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/renderer/renderer.hpp"

namespace paperwren::bench {

namespace {

// Finished images travelling from the workers to the calling thread.
class Mailbox {
 public:
  void post(int page, RasterImage&& image) {
    {
      std::lock_guard lock(mutex_);
      ready_.emplace_back(page, std::move(image));
    }
    wake_.notify_one();
  }

  void fail(std::exception_ptr error) {
    {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = error;
    }
    wake_.notify_one();
  }

  void worker_done() {
    {
      std::lock_guard lock(mutex_);
      ++finished_workers_;
    }
    wake_.notify_one();
  }

  // Takes everything posted so far; waits while nothing is there and workers are still running.
  // Returns false once the workers are all done and nothing is left.
  bool take(std::deque<std::pair<int, RasterImage>>& out, int workers) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return !ready_.empty() || finished_workers_ == workers; });
    if (ready_.empty()) return false;
    out.swap(ready_);
    return true;
  }

  std::exception_ptr error() {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<int, RasterImage>> ready_;
  std::exception_ptr error_;
  int finished_workers_ = 0;
};

}  // namespace

int default_thumbnail_threads(int pages) {
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // A few pages do not pay for opening the document once more per worker. Each worker holds a
  // document of its own with its own fonts and glyph cache (about 4 MiB more on text pages),
  // so the count stays low enough to keep memory near a single-threaded renderer's.
  return std::clamp(std::min(cores, pages / 8), 1, kMaxThumbnailWorkers);
}

int render_thumbnails(const std::string& path, double scale, int threads,
                      const ThumbnailSink& sink) {
  RenderDocument first(path);
  const int pages = first.page_count();
  if (threads <= 0) threads = default_thumbnail_threads(pages);
  threads = std::clamp(threads, 1, std::max(1, pages));
  if (threads == 1) {
    for (int i = 0; i < pages; ++i) sink(i, first.render(i, scale));
    return pages;
  }

  Mailbox mailbox;
  std::atomic<int> next_page{0};
  std::atomic<bool> stop{false};
  auto work = [&](RenderDocument doc) {
    try {
      for (int i = next_page++; i < pages && !stop; i = next_page++) {
        mailbox.post(i, doc.render(i, scale));
      }
    } catch (...) {
      stop = true;
      mailbox.fail(std::current_exception());
    }
    mailbox.worker_done();
  };

  std::vector<std::jthread> workers;
  workers.reserve(threads);
  std::exception_ptr sink_error;
  try {
    // The document opened for the page count serves as the first worker's.
    workers.emplace_back(work, std::move(first));
    for (int t = 1; t < threads; ++t) {
      workers.emplace_back([&] {
        try {
          work(RenderDocument(path));
        } catch (...) {
          stop = true;
          mailbox.fail(std::current_exception());
          mailbox.worker_done();
        }
      });
    }
    std::deque<std::pair<int, RasterImage>> batch;
    while (mailbox.take(batch, threads)) {
      for (auto& [page, image] : batch) {
        if (!stop) sink(page, std::move(image));
      }
      batch.clear();
    }
  } catch (...) {
    stop = true;
    sink_error = std::current_exception();
  }
  workers.clear();  // joins
  if (sink_error) std::rethrow_exception(sink_error);
  if (auto error = mailbox.error()) std::rethrow_exception(error);
  return pages;
}

}  // namespace paperwren::bench
