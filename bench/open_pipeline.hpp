#pragma once

#include <memory>
#include <string>

#include "platform/raster_image.hpp"

namespace paperwren::bench {

struct OpenedDocument {
  std::string work_copy;
  int page_count = 0;
  RasterImage first_page;
  // The open's reading of the document, not yet freed (see EditSession::take_open_reading).
  std::shared_ptr<void> reading;
};

// What the window does between the open dialog and the first page on screen: the edit session's
// open (candidate check, work copy into `session_dir`, engine, document limits) and page 0
// rendered at the default zoom. Errors pass on as the services raise them.
OpenedDocument open_pipeline(const std::string& source, const std::string& session_dir);

}  // namespace paperwren::bench
