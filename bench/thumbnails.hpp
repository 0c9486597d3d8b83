#pragma once

#include <functional>
#include <string>

#include "platform/raster_image.hpp"

namespace paperwren::bench {

inline constexpr double kThumbnailScale = 0.18;
// Workers that the default picks at most: two render a long document in about half the time of
// one, while the peak memory stays within twice a single-threaded renderer's.
inline constexpr int kMaxThumbnailWorkers = 2;

// Receives one finished page image; always called on the thread that asked for the render.
using ThumbnailSink = std::function<void(int page, RasterImage&& image)>;

// Renders every page of `path` at `scale`. With one thread, a single RenderDocument renders
// the pages in order on the calling thread. With more, each worker opens its own
// RenderDocument and takes the next unrendered page; the images are handed to `sink` on the
// calling thread as they finish, in no particular order, the way a window's event thread would
// receive them. `threads` 0 or less picks default_thumbnail_threads. The first error of any worker
// stops the others and is rethrown here. Returns the page count.
int render_thumbnails(const std::string& path, double scale, int threads,
                      const ThumbnailSink& sink);

// Worker threads worth using on this machine for `pages` pages.
int default_thumbnail_threads(int pages);

}  // namespace paperwren::bench
