#include "app/thumbnail_strip.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "app/look.hpp"
#include "app/model/thumbnail_drawing.hpp"
#include "app/model/view_math.hpp"
#include "app/ui_scale.hpp"

namespace paperwren {

namespace {
constexpr int THUMB_X = 18;
constexpr int NUMBER_X = 90;
constexpr int FIRST_Y = 10;
constexpr int GAP = 36;
constexpr int NUMBER_BELOW = 12;
constexpr int STRIP_WIDTH = 180;
// How often finished images are taken into the strip, and for how long at most each time: the
// window stays free for the user's clicks in between.
constexpr int DELIVERY_INTERVAL_MS = 15;
constexpr auto DELIVERY_BUDGET = std::chrono::milliseconds(8);

// Shrinks a page image to a thumbnail by averaging the source pixels under each target pixel:
// a few milliseconds where a filtered resize of a full page takes tens.
RasterImage shrink(const RasterImage& src, int w, int h) {
  RasterImage out(w, h, src.format());
  const int ch = src.channels();
  std::vector<int> x0(static_cast<size_t>(w) + 1);
  for (int x = 0; x <= w; ++x)
    x0[x] = static_cast<int>(static_cast<long long>(x) * src.width() / w);
  std::vector<unsigned> sum(static_cast<size_t>(ch));
  for (int y = 0; y < h; ++y) {
    const int y_begin = static_cast<int>(static_cast<long long>(y) * src.height() / h);
    const int y_end =
        std::max(y_begin + 1, static_cast<int>(static_cast<long long>(y + 1) * src.height() / h));
    for (int x = 0; x < w; ++x) {
      const int x_end = std::max(x0[x] + 1, x0[x + 1]);
      std::fill(sum.begin(), sum.end(), 0u);
      for (int sy = y_begin; sy < y_end && sy < src.height(); ++sy) {
        const uint8_t* p = src.pixel(x0[x], sy);
        for (int sx = x0[x]; sx < x_end && sx < src.width(); ++sx, p += ch) {
          for (int k = 0; k < ch; ++k) sum[k] += p[k];
        }
      }
      const unsigned n = static_cast<unsigned>((std::min(y_end, src.height()) - y_begin) *
                                               (std::min(x_end, src.width()) - x0[x]));
      uint8_t* q = out.pixel(x, y);
      for (int k = 0; k < ch; ++k) q[k] = static_cast<uint8_t>((sum[k] + n / 2) / std::max(1u, n));
    }
  }
  return out;
}

}  // namespace

// One rebuild's drawing: the worker draws the queue's pages; the window's thread reorders the
// queue, takes the images and may drop the job.
struct ThumbnailStrip::Job {
  Job(std::string path, std::vector<double> page_scales)
      : file(std::move(path)), scales(std::move(page_scales)), queue(scales.size()) {}

  std::string file;
  std::vector<double> scales;
  ThumbnailQueue queue;
  // Set by the worker as it ends.
  std::atomic<bool> ended{false};
  // The window's thread only: images taken from the queue but not yet in the strip.
  std::deque<FinishedThumbnail> ready;

  static void work(const std::shared_ptr<Job>& job) {
    draw_thumbnails(job->queue, job->file, job->scales);
    job->ended = true;
  }
};

ThumbnailStrip::ThumbnailStrip(tk::Canvas canvas, std::function<void(const std::string&)> report)
    : canvas_(std::move(canvas)), report_(std::move(report)) {
  // Whenever the strip scrolls, the pages that came into view are drawn next.
  on_scroll_ = canvas_.tk().create_command([this](const std::vector<std::string>&) {
    bring_forward_visible();
    return tk::Reply{};
  });
  canvas_.configure({{"-yscrollcommand", on_scroll_.name()}});
}

ThumbnailStrip::~ThumbnailStrip() {
  drop_job();
  reap(true);
  if (!tk::Interp::current()) return;
  try {
    if (canvas_.exists()) canvas_.configure({{"-yscrollcommand", ""}});
    on_scroll_.reset();
  } catch (const tk::TkError&) {
    // The window is going away with the strip.
  }
}

void ThumbnailStrip::bring_forward_visible() {
  if (!job_ || pending() == 0) return;
  const int view_top = static_cast<int>(canvas_.canvasy(0));
  const int view_bottom = view_top + std::max(canvas_.winfo("height"), 1);
  // Pages are laid out top to bottom: those in view form one run of page numbers.
  const auto first = std::upper_bound(tops_.begin(), tops_.end(), view_top - 300);
  const auto last = std::lower_bound(tops_.begin(), tops_.end(), view_bottom);
  const size_t from = static_cast<size_t>(std::max<std::ptrdiff_t>(0, first - tops_.begin() - 1));
  const size_t to = static_cast<size_t>(last - tops_.begin());
  job_->queue.bring_forward(from, to);
}

void ThumbnailStrip::drop_job() {
  timer_.cancel();
  if (job_) job_->queue.drop();
  // The worker may be in the middle of a page: it is joined once it has ended, not waited for.
  if (worker_.joinable()) retired_.emplace_back(job_, std::move(worker_));
  job_.reset();
  reap(false);
}

void ThumbnailStrip::stop() {
  drop_job();
  targets_.clear();
  settled_.clear();
  tops_.clear();
  sizes_.clear();
  undelivered_ = 0;
}

void ThumbnailStrip::reap(bool wait) {
  for (auto it = retired_.begin(); it != retired_.end();) {
    if (wait || it->first->ended) {
      it->second.join();
      it = retired_.erase(it);
    } else {
      ++it;
    }
  }
}

void ThumbnailStrip::rebuild(const RenderDocument& document, const std::string& file,
                             std::vector<std::unique_ptr<tk::Photo>>& thumbs) {
  stop();
  reported_ = false;
  canvas_.delete_items("all");
  thumbs.clear();
  std::vector<view::PageSize> sizes;
  for (const auto& size : document.page_sizes()) sizes.push_back({size.width, size.height});
  const int count = static_cast<int>(sizes.size());
  density_ = ui_scale(canvas_.tk());
  scales_ = view::thumbnail_scales(sizes, density_);

  // Only the positions are worked out here; each page's image and number are made when its
  // image arrives, after the page view is on the screen. Making a thousand photos at once held
  // the first page back far longer than reading the document did.
  auto& tk = canvas_.tk();
  thumbs_ = &thumbs;
  thumbs.resize(static_cast<size_t>(count));
  targets_.assign(static_cast<size_t>(count), nullptr);
  settled_.assign(static_cast<size_t>(count), false);
  int y = px(FIRST_Y);
  const int view_top = static_cast<int>(canvas_.canvasy(0));
  const int view_bottom = view_top + std::max(canvas_.winfo("height"), 1);
  // Pages are laid out top to bottom: those in view form one run of page numbers.
  size_t first_visible = 0;
  size_t end_visible = 0;
  for (int i = 0; i < count; ++i) {
    const int h = view::scaled_pixels(sizes[i].height, scales_[i]);
    tops_.push_back(y);
    if (y < view_bottom && y + h > view_top) {
      if (end_visible == 0) first_visible = static_cast<size_t>(i);
      end_visible = static_cast<size_t>(i) + 1;
    }
    y += h + px(GAP);
  }
  sizes_ = std::move(sizes);
  canvas_.set_scroll_region(0, 0, px(STRIP_WIDTH), y);
  if (count == 0) return;

  // What is in view comes first; the rest follows in page order. The worker starts one idle
  // round after this one, so the round that draws the page view has the machine to itself.
  job_ = std::make_shared<Job>(file, scales_);
  job_->queue.bring_forward(first_visible, end_visible);
  undelivered_ = static_cast<size_t>(count);
  if (!suspended_) {
    timer_ = tk.after_idle([this] { timer_ = canvas_.tk().after_idle([this] { start(); }); });
  }
}

void ThumbnailStrip::start() {
  timer_.cancel();
  if (!job_ || worker_.joinable()) return;
  // The strip may have scrolled since the rebuild.
  bring_forward_visible();
  if (suspended_) job_->queue.pause();
  worker_ = std::thread(Job::work, job_);
  schedule_delivery();
}

void ThumbnailStrip::schedule_delivery() {
  if (suspended_ || !job_ || pending() == 0) return;
  timer_ = canvas_.tk().after(DELIVERY_INTERVAL_MS, [this] { deliver(); });
}

void ThumbnailStrip::deliver() {
  timer_.cancel();
  if (!job_) return;
  for (auto& finished : job_->queue.take_finished()) job_->ready.push_back(std::move(finished));
  const auto until = std::chrono::steady_clock::now() + DELIVERY_BUDGET;
  while (!job_->ready.empty() && std::chrono::steady_clock::now() < until) {
    FinishedThumbnail finished = std::move(job_->ready.front());
    job_->ready.pop_front();
    const size_t page = finished.page;
    // A page redrawn since the worker took it shows the newer image already.
    if (settled_[page]) continue;
    place(page);
    tk::Photo& target = *targets_[page];
    if (finished.image) {
      target.put(*finished.image);
    } else {
      target.put(RasterImage(std::max(target.width(), 1), std::max(target.height(), 1),
                             RasterImage::Format::rgb, 0x80, 0x80, 0x80));
      if (!reported_ && report_) {
        reported_ = true;
        report_(finished.error);
      }
    }
    settled_[page] = true;
    --undelivered_;
  }
  if (pending() == 0) {
    // Every page is in the strip: the worker has nothing left to take and ends.
    drop_job();
    return;
  }
  schedule_delivery();
}

void ThumbnailStrip::place(size_t page) {
  if (targets_[page]) return;
  const int w = view::scaled_pixels(sizes_[page].width, scales_[page]);
  const int h = view::scaled_pixels(sizes_[page].height, scales_[page]);
  auto& photo = (*thumbs_)[page];
  photo = std::make_unique<tk::Photo>(canvas_.tk(), w, h);
  targets_[page] = photo.get();
  const std::string tag = "p" + std::to_string(page);
  const int y = tops_[page];
  canvas_.create_image(px(THUMB_X), y,
                       {{"-anchor", "nw"}, {"-image", photo->name()}, {"-tags", tag}});
  canvas_.create_text(px(NUMBER_X), y + h + px(NUMBER_BELOW),
                      {{"-text", std::to_string(page + 1)}, {"-fill", look::TEXT}, {"-tags", tag}});
}

bool ThumbnailStrip::redraw(size_t page, const RasterImage& image) {
  if (page >= scales_.size() || image.width() <= 0 || image.height() <= 0) return false;
  const int w = view::scaled_pixels(sizes_[page].width, scales_[page]);
  const int h = view::scaled_pixels(sizes_[page].height, scales_[page]);
  // A page whose shape changed (turned, resized) needs a new layout of the strip.
  const double shown = static_cast<double>(image.width()) / image.height();
  if (std::abs(shown - static_cast<double>(w) / h) > 0.02 * shown + 1.0 / h) return false;
  place(page);
  // The page as just drawn in the view, shrunk: no second reading of the file.
  targets_[page]->put(image.width() == w && image.height() == h ? image : shrink(image, w, h));
  if (!settled_[page]) {
    settled_[page] = true;
    --undelivered_;
  }
  // Waiting, it would later be drawn from the file as it was before the edit.
  if (job_) job_->queue.forget(page);
  if (pending() == 0) drop_job();
  return true;
}

void ThumbnailStrip::suspend() {
  suspended_ = true;
  timer_.cancel();
  if (job_) job_->queue.pause();
}

void ThumbnailStrip::resume() {
  suspended_ = false;
  if (!job_ || pending() == 0) return;
  job_->queue.resume();
  if (worker_.joinable()) {
    schedule_delivery();
  } else {
    timer_ = canvas_.tk().after_idle([this] { start(); });
  }
}

}  // namespace paperwren
