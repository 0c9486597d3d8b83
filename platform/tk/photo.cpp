/*
 * Wraps one Tk photo image that the interpreter names: the constructors create it with "image
 * create photo", put copies a RasterImage into it through Tk's C photo API, and the destructor
 * deletes it. The name Tk returns links the Tcl-level commands to the C handle, which put looks up
 * again on each call.
 */
#include "platform/tk/photo.hpp"

#include <tcl.h>
#include <tk.h>

namespace paperwren::tk {

namespace {

std::string new_photo(Interp& tk, int width, int height) {
  return tk.call({"image", "create", "photo", "-width", std::to_string(width), "-height",
                  std::to_string(height)});
}

}  // namespace

Photo::Photo(Interp& tk, int width, int height) : tk_(tk), name_(new_photo(tk, width, height)) {}

// Starts from a 0×0 photo, because put resizes it to the image.
Photo::Photo(Interp& tk, const RasterImage& image) : Photo(tk, 0, 0) {
  try {
    put(image);
  } catch (...) {
    tk_.call({"image", "delete", name_});
    throw;
  }
}

Photo::~Photo() {
  // Deletes only while Interp::current() reports an interpreter; a TkError from the delete is
  // swallowed so the destructor cannot throw.
  if (!Interp::current()) return;
  try {
    tk_.call({"image", "delete", name_});
  } catch (const TkError&) {
  }
}

void Photo::put(const RasterImage& image) {
  // Looked up by name on every call, so an image already deleted from Tcl makes put throw.
  Tk_PhotoHandle handle = Tk_FindPhoto(tk_.raw(), name_.c_str());
  if (!handle) throw TkError("The photo image " + name_ + " no longer exists.");
  Tk_PhotoImageBlock block{};
  block.pixelPtr = const_cast<unsigned char*>(image.data());
  block.width = image.width();
  block.height = image.height();
  block.pixelSize = image.channels();
  // Row stride in bytes, e.g. 40 for a 10-pixel RGBA row.
  block.pitch = static_cast<int>(image.stride());
  block.offset[0] = 0;
  block.offset[1] = 1;
  block.offset[2] = 2;
  // An alpha offset beyond the pixel tells Tk the block is opaque.
  block.offset[3] = image.format() == RasterImage::Format::rgba ? 3 : 4;
  // The || short-circuits, so PutBlock is skipped when resizing fails. COMPOSITE_SET replaces
  // pixels rather than blending them by alpha.
  if (Tk_PhotoSetSize(tk_.raw(), handle, image.width(), image.height()) != TCL_OK ||
      Tk_PhotoPutBlock(tk_.raw(), handle, &block, 0, 0, image.width(), image.height(),
                       TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
    throw TkError(Tcl_GetStringResult(tk_.raw()));
  }
}

// std::stoi throws if Tk returns non-numeric text.
int Photo::width() const { return std::stoi(tk_.call({"image", "width", name_})); }

int Photo::height() const { return std::stoi(tk_.call({"image", "height", name_})); }

}  // namespace paperwren::tk
