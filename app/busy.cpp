#include "app/busy.hpp"

#include <tcl.h>

#include "app/app.hpp"
#include "app/thumbnail_strip.hpp"

namespace paperwren {

void App::set_status(const std::string& text) {
  if (status_.valid()) status_.configure({{"-text", text}});
}

bool App::begin_busy(const std::string& text) {
  try {
    if (tk_.call({"tk", "busy", "status", "."}) == "1") return false;
    // The busy window takes the pointer (clicks made during the work are dropped, not replayed
    // afterwards) and shows the watch cursor.
    tk_.call({"tk", "busy", "hold", ".", "-cursor", "watch"});
  } catch (const tk::TkError&) {
    return false;  // no mapped window (a closing window): the work runs without the signs
  }
  set_status(text);
  // Thumbnails waiting for idle time would all be drawn by the update below.
  if (strip_) strip_->suspend();
  // Window events and idle callbacks only: the status text and the cursor are drawn, and windows
  // uncovered by a dialog just closed are repainted. Timers wait for the event loop.
  while (Tcl_DoOneEvent(TCL_WINDOW_EVENTS | TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
  }
  return true;
}

void App::end_busy() {
  try {
    tk_.call({"tk", "busy", "forget", "."});
  } catch (const tk::TkError&) {
    // The window went away during the work.
  }
  if (strip_) strip_->resume();
}

}  // namespace paperwren
