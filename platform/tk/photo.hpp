#pragma once

#include <string>

#include "platform/raster_image.hpp"
#include "platform/tk/interp.hpp"

namespace paperwren::tk {

// A Tk photo image owned by this object: deleted with it, so a canvas item or label showing it
// stays valid exactly as long as the owner keeps the object.
class Photo {
 public:
  // A blank (transparent) photo of the given size.
  Photo(Interp& tk, int width, int height);
  // A photo showing `image` (RGB or RGBA).
  Photo(Interp& tk, const RasterImage& image);
  ~Photo();
  Photo(const Photo&) = delete;
  Photo& operator=(const Photo&) = delete;

  // Replaces the pixels with `image`, resizing the photo to it.
  void put(const RasterImage& image);

  const std::string& name() const { return name_; }
  int width() const;
  int height() const;

 private:
  Interp& tk_;
  std::string name_;
};

}  // namespace paperwren::tk
