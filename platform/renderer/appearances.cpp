#include "platform/renderer/appearances.hpp"

namespace paperwren::renderer {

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
