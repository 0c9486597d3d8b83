// The library's contexts and the sentences kept from its errors.
#include <cstdio>
#include <cstring>

#include "platform/renderer/handles.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren::renderer {

void set_failure(Failure* failure, const char* sentence) {
  std::snprintf(failure->message, MESSAGE_SIZE, "%s", sentence);
}

void remember(fz_context* ctx, Failure* failure, const char* sentence) {
  const char* caught = fz_caught_message(ctx);
  for (const char* own : {TOO_SLOW, TOO_MUCH, TREE_DAMAGED, PASSWORD, NO_AREA}) {
    if (std::strcmp(caught, own) == 0) {
      set_failure(failure, own);
      return;
    }
  }
  std::fprintf(stderr, "paperwren: rendering library: %s\n", caught);
  set_failure(failure, sentence);
}

namespace {

void quiet(void*, const char*) {}

// Every document gets a context of its own, sharing nothing with any other: contexts cloned
// from one base share its glyph cache and resource store behind process-wide locks, and
// thumbnail workers then spend their time waiting on those locks and evicting each other's
// glyphs. A document is used by one thread at a time, so its context needs no locks.
fz_context* new_context() {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) return nullptr;
  fz_set_warning_callback(ctx, quiet, nullptr);
  fz_set_error_callback(ctx, quiet, nullptr);
  bool ok = true;
  fz_var(ok);
  fz_try(ctx) { fz_register_document_handlers(ctx); }
  fz_catch(ctx) { ok = false; }
  if (!ok) {
    fz_drop_context(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace

OwnedContext::OwnedContext() : ctx_(new_context()) {
  if (!ctx_) throw RenderError("The rendering library could not be initialised.");
}

OwnedContext::~OwnedContext() {
  if (ctx_) fz_drop_context(ctx_);
}

}  // namespace paperwren::renderer
