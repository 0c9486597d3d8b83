// Decoding PNG and JPEG files into pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/renderer/handles.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

namespace {

using renderer::BAD_IMAGE;
using renderer::Failure;

fz_image* load_image(fz_context* ctx, const char* path, Failure* failure) {
  fz_image* image = nullptr;
  fz_var(image);
  fz_try(ctx) { image = fz_new_image_from_file(ctx, path); }
  fz_catch(ctx) {
    renderer::remember(ctx, failure, BAD_IMAGE);
    return nullptr;
  }
  return image;
}

// Decodes `image` as RGB with alpha into a pixmap owned by the caller.
fz_pixmap* image_pixels(fz_context* ctx, fz_image* image, Failure* failure) {
  fz_pixmap* decoded = nullptr;
  fz_pixmap* rgb = nullptr;
  fz_var(decoded);
  fz_var(rgb);
  fz_try(ctx) {
    decoded = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    // An RGB pixmap with alpha is kept as it is. Anything else, such as grey without alpha (n =
    // 1), is converted to RGB with alpha (n = 4). Either way `rgb` holds a reference of its own,
    // so dropping `decoded` below always balances.
    if (decoded->n - decoded->alpha == 3 && decoded->alpha &&
        fz_colorspace_is_rgb(ctx, decoded->colorspace)) {
      rgb = fz_keep_pixmap(ctx, decoded);
    } else {
      rgb = fz_convert_pixmap(ctx, decoded, fz_device_rgb(ctx), nullptr, nullptr,
                              fz_default_color_params, 1);
    }
  }
  fz_always(ctx) { fz_drop_pixmap(ctx, decoded); }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, rgb);
    renderer::remember(ctx, failure, BAD_IMAGE);
    return nullptr;
  }
  return rgb;
}

}  // namespace

RasterImage decode_image_file(const std::string& path, double max_pixels) {
  // Declared in this order so that the image and its pixels are dropped before their context.
  const renderer::OwnedContext context;
  fz_context* ctx = context.get();
  Failure failure{};
  const renderer::OwnedImage image(ctx, load_image(ctx, path.c_str(), &failure));
  if (!image) throw RenderError(failure.message);
  // The size is checked before any pixels are decoded, and in double, so that 100000 by 100000
  // (1e10) cannot overflow int.
  if (image->w <= 0 || image->h <= 0 || static_cast<double>(image->w) * image->h > max_pixels) {
    throw RenderError("The image is empty or too large.");
  }
  const renderer::OwnedPixmap pix(ctx, image_pixels(ctx, image.get(), &failure));
  if (!pix) throw RenderError(failure.message);

  RasterImage out(pix->w, pix->h, RasterImage::Format::rgba);
  const int n = pix->n;
  const bool has_alpha = pix->alpha != 0;
  for (int y = 0; y < pix->h; ++y) {
    // Rows are reached through the stride, which may exceed w times n. The offset is computed in
    // ptrdiff_t so that tall images do not overflow int.
    const unsigned char* src = pix->samples + static_cast<ptrdiff_t>(pix->stride) * y;
    uint8_t* dst = out.row(y);
    for (int x = 0; x < pix->w; ++x, src += n, dst += 4) {
      const int a = has_alpha ? src[n - 1] : 255;
      for (int k = 0; k < 3; ++k) {
        // MuPDF keeps colour premultiplied by alpha; images here carry straight alpha.
        dst[k] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (src[k] * 255 + a / 2) / a));
      }
      dst[3] = static_cast<uint8_t>(a);
    }
  }
  return out;
}

}  // namespace paperwren
