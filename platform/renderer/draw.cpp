// Drawing a page into pixels.
#include <algorithm>
#include <cmath>

#include "platform/renderer/appearances.hpp"
#include "platform/renderer/deadline.hpp"
#include "platform/renderer/document.hpp"

namespace paperwren {

namespace {

using renderer::CANNOT_DISPLAY;
using renderer::Failure;
using renderer::TOO_SLOW;

// Draws `page` into `out` (width x height RGB, rows packed) on white.
bool draw_page(fz_context* ctx, fz_page* page, fz_rect bounds, float scale, int width, int height,
               unsigned char* out, fz_cookie* cookie, Failure* failure) {
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  bool ok = true;
  fz_var(pix);
  fz_var(dev);
  fz_var(ok);
  fz_try(ctx) {
    // The page is scaled, then shifted so that the scaled bounds' top-left corner lands on pixel
    // (0, 0): bounds starting at x0 = 10 at scale 2 give r.x0 = 20, and the shift by -20 maps that
    // edge to column 0.
    fz_matrix ctm = fz_scale(scale, scale);
    fz_rect r = fz_transform_rect(bounds, ctm);
    ctm = fz_concat(ctm, fz_translate(-r.x0, -r.y0));
    // MuPDF draws straight into the caller's buffer: a second bitmap would double the peak
    // memory of the largest renders.
    pix =
        fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, nullptr, 0, width * 3, out);
    // Setting every byte to 0xff leaves white wherever the page paints nothing.
    fz_clear_pixmap_with_value(ctx, pix, 0xff);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    renderer::synthesise_requested_appearances(ctx, page);
    fz_run_page(ctx, page, dev, ctm, cookie);
    fz_close_device(ctx, dev);
    // An abort stops the run without raising, so the flag is turned into an error here rather than
    // returning a partly drawn image.
    if (cookie->abort) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", TOO_SLOW);
  }
  fz_always(ctx) {
    // The pixmap only wraps `out`, so dropping it leaves the caller's buffer to the caller.
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) {
    renderer::remember(ctx, failure, CANNOT_DISPLAY);
    // An abort may surface as any library error, so the timeout sentence replaces whatever was
    // remembered.
    if (cookie->abort) renderer::set_failure(failure, TOO_SLOW);
    ok = false;
  }
  return ok;
}

}  // namespace

// The small subtraction keeps rounding noise from adding a pixel: 612 points at scale 1 gives 612,
// while 612.5 gives 613.
double rendered_extent(double points, double scale) { return std::ceil(points * scale - 1e-9); }

RasterImage RenderDocument::render(int index, double scale) const {
  return render(index, scale, render_time_limit());
}

RasterImage RenderDocument::render(int index, double scale, std::chrono::milliseconds limit) const {
  const auto page = impl_->load(index);
  const fz_rect bounds = impl_->bounds(page.get());
  const double w = rendered_extent(static_cast<double>(bounds.x1) - bounds.x0, scale);
  const double h = rendered_extent(static_cast<double>(bounds.y1) - bounds.y0, scale);
  // The test is written negated so that a NaN extent, from a NaN scale, is refused too.
  if (!(w >= 1 && h >= 1)) throw RenderError("The page has no area to render.");
  if (w * h > MAX_RENDER_PIXELS) {
    throw RenderError("The page is too large to render at this scale.");
  }
  Failure failure{};
  fz_cookie cookie{};
  bool drawn = false;
  {
    // One deadline for the measurement and the drawing: the user waits for both.
    renderer::Deadline deadline(impl_->watch, &cookie, std::min(limit, render_time_limit()));
    impl_->check_content(page.get(), &cookie);
    RasterImage image(static_cast<int>(w), static_cast<int>(h), RasterImage::Format::rgb);
    drawn = draw_page(impl_->ctx.get(), page.get(), bounds, static_cast<float>(scale),
                      image.width(), image.height(), image.data(), &cookie, &failure);
    if (drawn) return image;
  }
  if (cookie.abort) throw RenderTimeout(failure.message);
  throw RenderError(failure.message);
}

}  // namespace paperwren
