// A page's characters and their boxes.
#include "platform/renderer/deadline.hpp"
#include "platform/renderer/document.hpp"

namespace paperwren {

namespace {

using renderer::CANNOT_DISPLAY;
using renderer::Failure;
using renderer::TOO_SLOW;

// The page's structured text, owned by the caller; null on failure.
fz_stext_page* page_stext(fz_context* ctx, fz_page* page, fz_cookie* cookie, Failure* failure) {
  fz_stext_page* text = nullptr;
  fz_device* dev = nullptr;
  // fz_try is built on setjmp, so the locals that change inside it are declared with fz_var to
  // keep their values in the fz_always and fz_catch blocks.
  fz_var(text);
  fz_var(dev);
  fz_try(ctx) {
    text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
    dev = fz_new_stext_device(ctx, text, nullptr);
    fz_run_page(ctx, page, dev, fz_identity, cookie);
    fz_close_device(ctx, dev);
    // A run stopped through the cookie can end without raising, so the abort is raised here and a
    // partly extracted page is never returned as whole.
    if (cookie->abort) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", TOO_SLOW);
  }
  // The device is dropped on every path, but the text page only on failure, since on success it
  // passes to the caller.
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) {
    fz_drop_stext_page(ctx, text);
    renderer::remember(ctx, failure, CANNOT_DISPLAY);
    // After an abort the message becomes TOO_SLOW, whatever the library's own error was.
    if (cookie->abort) renderer::set_failure(failure, TOO_SLOW);
    return nullptr;
  }
  return text;
}

}  // namespace

std::vector<TextChar> RenderDocument::page_text(int index) const {
  const auto page = impl_->load(index);
  fz_context* ctx = impl_->ctx.get();
  Failure failure{};
  fz_cookie cookie{};
  renderer::OwnedTextPage text;
  {
    // The enclosing block ends the deadline as soon as extraction finishes, so copying the
    // characters below is not timed.
    renderer::Deadline deadline(impl_->watch, &cookie, render_time_limit());
    impl_->check_content(page.get(), &cookie);
    text = renderer::OwnedTextPage(ctx, page_stext(ctx, page.get(), &cookie, &failure));
  }
  if (!text) throw RenderError(failure.message);
  std::vector<TextChar> chars;
  for (fz_stext_block* block = text->first_block; block; block = block->next) {
    // Only text blocks hold characters; every other block type is skipped.
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        // A character's quad can be rotated or skewed, so its box is the upright rectangle around
        // the quad.
        const fz_rect box = fz_rect_from_quad(ch->quad);
        chars.push_back({static_cast<char32_t>(ch->c), box.x0, box.y0, box.x1, box.y1});
      }
    }
  }
  return chars;
}

}  // namespace paperwren
