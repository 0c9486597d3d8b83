#include "app/thumbnail_strip.hpp"

#include <algorithm>

#include "app/theme.hpp"
#include "app/view_math.hpp"

namespace paperwren {

namespace {
constexpr int THUMB_X = 18;
constexpr int NUMBER_X = 90;
constexpr int FIRST_Y = 10;
constexpr int GAP = 36;
}  // namespace

ThumbnailStrip::ThumbnailStrip(tk::Widget canvas, std::function<void(const std::string&)> report)
    : canvas_(std::move(canvas)), report_(std::move(report)) {}

ThumbnailStrip::~ThumbnailStrip() {
  if (tk::Interp::current()) stop();
}

void ThumbnailStrip::stop() {
  if (!idle_.empty()) canvas_.tk().after_cancel(idle_);
  idle_.clear();
  document_.reset();
  queue_.clear();
  targets_.clear();
  next_ = 0;
}

void ThumbnailStrip::rebuild(const std::string& file,
                             std::vector<std::unique_ptr<tk::Photo>>& thumbs) {
  stop();
  reported_ = false;
  canvas_.call({"delete", "all"});
  thumbs.clear();
  document_ = std::make_unique<RenderDocument>(file);
  std::vector<view::PageSize> sizes;
  for (const auto& size : document_->page_sizes()) sizes.push_back({size.width, size.height});
  const int count = static_cast<int>(sizes.size());
  scales_ = view::thumbnail_scales(sizes);

  auto& tk = canvas_.tk();
  int y = FIRST_Y;
  const int view_top = std::stoi(canvas_.call({"canvasy", "0"}));
  const int view_bottom = view_top + std::max(canvas_.winfo("height"), 1);
  std::vector<size_t> later;
  for (int i = 0; i < count; ++i) {
    const int w = view::scaled_pixels(sizes[i].width, scales_[i]);
    const int h = view::scaled_pixels(sizes[i].height, scales_[i]);
    thumbs.push_back(std::make_unique<tk::Photo>(tk, w, h));
    targets_.push_back(thumbs.back().get());
    const std::string tag = "p" + std::to_string(i);
    canvas_.call({"create", "image", std::to_string(THUMB_X), std::to_string(y), "-anchor", "nw",
                  "-image", thumbs.back()->name(), "-tags", tag});
    canvas_.call({"create", "text", std::to_string(NUMBER_X), std::to_string(y + h + 12), "-text",
                  std::to_string(i + 1), "-fill", TEXT, "-tags", tag});
    const bool visible = y < view_bottom && y + h > view_top;
    (visible ? queue_ : later).push_back(static_cast<size_t>(i));
    y += h + GAP;
  }
  canvas_.call({"configure", "-scrollregion", "0 0 180 " + std::to_string(y)});

  // What is in view is drawn now; the rest follows on idle callbacks, in page order.
  const size_t visible_count = queue_.size();
  queue_.insert(queue_.end(), later.begin(), later.end());
  while (next_ < visible_count) draw(queue_[next_++]);
  if (pending() > 0) {
    idle_ = tk.after_idle([this] { draw_next(); });
  } else {
    document_.reset();
  }
}

void ThumbnailStrip::draw(size_t page) {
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
  idle_.clear();
  if (pending() == 0) return;
  const size_t page = queue_[next_++];
  const bool last = pending() == 0;
  if (!last) idle_ = canvas_.tk().after_idle([this] { draw_next(); });
  draw(page);
  if (last) document_.reset();
}

}  // namespace paperwren
