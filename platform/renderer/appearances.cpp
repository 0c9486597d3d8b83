#include "platform/renderer/appearances.hpp"

namespace paperwren::renderer {

namespace {

// A password field's value becomes one bullet per character before its appearance is made, as
// the engine paints it in a saved file: the value never shows in clear. Only the in-memory
// document changes. Runs inside the caller's fz_try.
void mask_password_value(fz_context* ctx, pdf_annot* widget) {
  pdf_obj* field = pdf_annot_obj(ctx, widget);
  if (!(pdf_field_flags(ctx, field) & PDF_TX_FIELD_IS_PASSWORD)) return;
  // The dictionary that holds the value: the widget's own, or an ancestor's.
  pdf_obj* holder = field;
  for (int depth = 0; holder && !pdf_dict_get(ctx, holder, PDF_NAME(V)) && depth < 32; ++depth)
    holder = pdf_dict_get(ctx, holder, PDF_NAME(Parent));
  if (!holder || !pdf_dict_get(ctx, holder, PDF_NAME(V))) return;
  const char* value = pdf_field_value(ctx, field);
  size_t characters = 0;
  for (const char* p = value ? value : ""; *p; ++p) {
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++characters;
  }
  char* bullets = static_cast<char*>(fz_malloc(ctx, characters * 3 + 1));
  fz_try(ctx) {
    for (size_t i = 0; i < characters; ++i) {
      bullets[3 * i] = '\xE2';
      bullets[3 * i + 1] = '\x80';
      bullets[3 * i + 2] = '\xA2';
    }
    bullets[3 * characters] = '\0';
    pdf_dict_put_text_string(ctx, holder, PDF_NAME(V), bullets);
  }
  fz_always(ctx) { fz_free(ctx, bullets); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

void synthesise_requested_appearances(fz_context* ctx, fz_page* page) {
  pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
  if (!pdf) return;
  fz_try(ctx) {
    pdf_obj* need = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf->doc), "Root/AcroForm/NeedAppearances");
    if (pdf_to_bool(ctx, need)) {
      for (pdf_annot* w = pdf_first_widget(ctx, pdf); w; w = pdf_next_widget(ctx, w)) {
        const enum pdf_widget_type type = pdf_widget_type(ctx, w);
        if (type != PDF_WIDGET_TYPE_TEXT && type != PDF_WIDGET_TYPE_COMBOBOX &&
            type != PDF_WIDGET_TYPE_LISTBOX) {
          continue;
        }
        if (type == PDF_WIDGET_TYPE_TEXT) mask_password_value(ctx, w);
        // Without a stored appearance MuPDF makes one from the field's value.
        pdf_dict_del(ctx, pdf_annot_obj(ctx, w), PDF_NAME(AP));
        pdf_annot_request_resynthesis(ctx, w);
      }
      pdf_update_page(ctx, pdf);
    }
  }
  fz_catch(ctx) {
    // The page is drawn with the appearances it has.
  }
}

}  // namespace paperwren::renderer
