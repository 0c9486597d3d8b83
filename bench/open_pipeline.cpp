#include "bench/open_pipeline.hpp"

#include "app/edit_session.hpp"
#include "app/view_math.hpp"

namespace paperwren::bench {

OpenedDocument open_pipeline(const std::string& source, const std::string& session_dir) {
  EditSession session(session_dir);
  OpenedDocument opened;
  opened.page_count = session.open(source);
  opened.work_copy = *session.work();
  // Page 0 as the window first draws it: at the default zoom, within the pixel budget, from the
  // session's reading of the document.
  const RenderDocument& document = session.render_document();
  const DisplaySize shown = document.page_size(0);
  opened.first_page = document.render(
      0, view::bounded_scale(shown.width, shown.height, 1.15, view::PAGE_PIXEL_BUDGET));
  return opened;
}

}  // namespace paperwren::bench
