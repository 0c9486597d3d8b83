#pragma once

#include <utility>

#include "platform/renderer/mupdf.hpp"

namespace paperwren::renderer {

// One owner per MuPDF handle, dropping it on every path out of the C++ side. Owners never live
// inside an fz_try block: the C-style functions take and return raw handles, and the caller
// wraps a returned handle at once.
template <typename T, void (*Drop)(fz_context*, T*)>
class Owned {
 public:
  Owned() = default;
  Owned(fz_context* ctx, T* handle) noexcept : ctx_(ctx), handle_(handle) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept
      : ctx_(other.ctx_), handle_(std::exchange(other.handle_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      reset();
      ctx_ = other.ctx_;
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T* get() const noexcept { return handle_; }
  T* operator->() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }

 private:
  void reset() noexcept {
    if (handle_) Drop(ctx_, std::exchange(handle_, nullptr));
  }

  fz_context* ctx_ = nullptr;
  T* handle_ = nullptr;
};

using OwnedDocument = Owned<fz_document, fz_drop_document>;
using OwnedPage = Owned<fz_page, fz_drop_page>;
using OwnedTextPage = Owned<fz_stext_page, fz_drop_stext_page>;
using OwnedImage = Owned<fz_image, fz_drop_image>;
using OwnedPixmap = Owned<fz_pixmap, fz_drop_pixmap>;

// A context of its own, sharing nothing with any other (see new_context). Declared before the
// handles made in it, so that they are dropped first.
class OwnedContext {
 public:
  // Throws RenderError when the library cannot be set up.
  OwnedContext();
  ~OwnedContext();
  OwnedContext(OwnedContext&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}
  OwnedContext& operator=(OwnedContext&&) = delete;
  OwnedContext(const OwnedContext&) = delete;
  OwnedContext& operator=(const OwnedContext&) = delete;

  fz_context* get() const noexcept { return ctx_; }

 private:
  fz_context* ctx_;
};

}  // namespace paperwren::renderer
