#include "app/thumbnail_strip.hpp"

#include <algorithm>
#include <cmath>

#include "app/theme.hpp"
#include "app/view_math.hpp"

namespace paperwren {

namespace {
constexpr int THUMB_X = 18;
constexpr int NUMBER_X = 90;
constexpr int FIRST_Y = 10;
constexpr int GAP = 36;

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
  if (!tk::Interp::current()) return;
  stop();
  try {
    if (canvas_.exists()) canvas_.configure({{"-yscrollcommand", ""}});
    on_scroll_.reset();
  } catch (const tk::TkError&) {
    // The window is going away with the strip.
  }
}

void ThumbnailStrip::bring_forward_visible() {
  if (pending() == 0) return;
  const int view_top = static_cast<int>(canvas_.canvasy(0));
  const int view_bottom = view_top + std::max(canvas_.winfo("height"), 1);
  // Pages are laid out top to bottom: those in view form one run of page numbers.
  const auto first = std::upper_bound(tops_.begin(), tops_.end(), view_top - 300);
  const auto last = std::lower_bound(tops_.begin(), tops_.end(), view_bottom);
  const size_t from = static_cast<size_t>(std::max<std::ptrdiff_t>(0, first - tops_.begin() - 1));
  const size_t to = static_cast<size_t>(last - tops_.begin());
  auto waiting = queue_.begin() + static_cast<std::ptrdiff_t>(next_);
  std::stable_partition(waiting, queue_.end(),
                        [&](size_t page) { return page >= from && page < to; });
}

void ThumbnailStrip::stop() {
  idle_.cancel();
  document_.reset();
  queue_.clear();
  targets_.clear();
  tops_.clear();
  sizes_.clear();
  next_ = 0;
}

void ThumbnailStrip::rebuild(std::shared_ptr<const RenderDocument> document,
                             std::vector<std::unique_ptr<tk::Photo>>& thumbs) {
  stop();
  reported_ = false;
  canvas_.delete_items("all");
  thumbs.clear();
  document_ = std::move(document);
  std::vector<view::PageSize> sizes;
  for (const auto& size : document_->page_sizes()) sizes.push_back({size.width, size.height});
  const int count = static_cast<int>(sizes.size());
  scales_ = view::thumbnail_scales(sizes);

  // Only the positions are worked out here; each page's image and number are made when it is
  // drawn, on idle callbacks after the page view is on the screen. Making a thousand photos at
  // once held the first page back far longer than reading the document did.
  auto& tk = canvas_.tk();
  thumbs_ = &thumbs;
  thumbs.resize(static_cast<size_t>(count));
  targets_.assign(static_cast<size_t>(count), nullptr);
  tops_.clear();
  int y = FIRST_Y;
  const int view_top = static_cast<int>(canvas_.canvasy(0));
  const int view_bottom = view_top + std::max(canvas_.winfo("height"), 1);
  std::vector<size_t> later;
  for (int i = 0; i < count; ++i) {
    const int h = view::scaled_pixels(sizes[i].height, scales_[i]);
    tops_.push_back(y);
    const bool visible = y < view_bottom && y + h > view_top;
    (visible ? queue_ : later).push_back(static_cast<size_t>(i));
    y += h + GAP;
  }
  sizes_ = std::move(sizes);
  canvas_.set_scroll_region(0, 0, 180, y);

  // What is in view comes first; the rest follows in page order. The first thumbnail waits one
  // idle round more, so the round that draws the page view does nothing else.
  queue_.insert(queue_.end(), later.begin(), later.end());
  if (pending() > 0) {
    if (!suspended_) {
      idle_ = tk.after_idle([this] { idle_ = canvas_.tk().after_idle([this] { draw_next(); }); });
    }
  } else {
    document_.reset();
  }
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
  canvas_.create_image(THUMB_X, y, {{"-anchor", "nw"}, {"-image", photo->name()}, {"-tags", tag}});
  canvas_.create_text(NUMBER_X, y + h + 12,
                      {{"-text", std::to_string(page + 1)}, {"-fill", TEXT}, {"-tags", tag}});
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
  // Waiting, it would later be drawn from the file as it was before the edit.
  for (size_t i = next_; i < queue_.size(); ++i) {
    if (queue_[i] == page) {
      queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (pending() == 0) {
    idle_.cancel();
    document_.reset();
  }
  return true;
}

void ThumbnailStrip::suspend() {
  suspended_ = true;
  idle_.cancel();
}

void ThumbnailStrip::resume() {
  suspended_ = false;
  if (!idle_.active() && document_ && pending() > 0) {
    idle_ = canvas_.tk().after_idle([this] { draw_next(); });
  }
}

void ThumbnailStrip::draw(size_t page) {
  place(page);
  tk::Photo& target = *targets_[page];
  try {
    target.put(document_->render(static_cast<int>(page), scales_[page]));
  } catch (const std::exception& error) {
    target.put(RasterImage(std::max(target.width(), 1), std::max(target.height(), 1),
                           RasterImage::Format::rgb, 0x80, 0x80, 0x80));
    if (!reported_ && report_) {
      reported_ = true;
      report_(error.what());
    }
  }
}

void ThumbnailStrip::draw_next() {
  idle_.cancel();
  if (pending() == 0) return;
  const size_t page = queue_[next_++];
  const bool last = pending() == 0;
  if (!last) idle_ = canvas_.tk().after_idle([this] { draw_next(); });
  draw(page);
  if (last) document_.reset();
}

}  // namespace paperwren
