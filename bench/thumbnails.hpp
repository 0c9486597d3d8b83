#pragma once

#include <functional>
#include <string>

#include "platform/raster_image.hpp"

namespace paperwren::bench {

// Workers that the default picks at most: two render a long document in about half the time of
// one, while the peak memory stays within twice a single-threaded renderer's.
inline constexpr int MAX_THUMBNAIL_WORKERS = 2;

// Receives one finished page image; always called on the thread that asked for the render.
using ThumbnailSink = std::function<void(int page, RasterImage&& image)>;

// Renders every page of `path` as the window's thumbnail strip does: at the strip's scales
// (view::thumbnail_scales), by draw_thumbnails on worker threads over one ThumbnailQueue, each
// worker with its own reading of the file. One worker is what the window runs. The images are
// handed to `sink` on the calling thread as they finish, in no particular order with several
// workers, the way the window's thread receives them. `threads` 0 or less picks
// default_thumbnail_threads. The first page that cannot be drawn, or an error of `sink`, stops
// the workers and is thrown here (a page's error as RenderError). Returns the page count.
int render_thumbnails(const std::string& path, int threads, const ThumbnailSink& sink);

// Worker threads worth using on this machine for `pages` pages.
int default_thumbnail_threads(int pages);

}  // namespace paperwren::bench
