#include "bench/open_pipeline.hpp"

#include "app/model/defaults.hpp"
#include "app/model/edit_session.hpp"
#include "app/model/view_math.hpp"

namespace paperwren::bench {

OpenedDocument open_pipeline(const std::string& source, const std::string& session_dir) {
  EditSession session(session_dir);
  OpenedDocument opened;
  // Page 0 as the window first draws it: at the default zoom, within the pixel budget, from the
  // session's reading of the document, drawn while the document is checked.
  auto scale_for = [](const DisplaySize& shown) {
    return view::bounded_scale(shown.width, shown.height, defaults::ZOOM, view::PAGE_PIXEL_BUDGET);
  };
  opened.page_count = session.open(source, scale_for);
  opened.work_copy = *session.work();
  const double scale = scale_for(session.render_document().page_size(0));
  auto drawn = session.take_first_page(0, scale);
  opened.first_page = drawn ? std::move(*drawn) : session.render_document().render(0, scale);
  opened.reading = session.take_open_reading();
  return opened;
}

}  // namespace paperwren::bench
