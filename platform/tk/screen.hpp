#pragma once

#include <string>

#include "platform/tk/interp.hpp"

namespace paperwren::tk {

// A rectangle of the screen, in pixels.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// The part of the screen that windows may cover: the work area a window manager publishes
// (_NET_WORKAREA: the screen less its panels and docks), else the whole screen.
ScreenArea work_area(Interp& tk);

// What a window manager adds around the toplevel `path` (_NET_FRAME_EXTENTS: title bar and
// borders); all zero where none is known (no window manager, or not yet shown).
struct FrameExtents {
  int left = 0, right = 0, top = 0, bottom = 0;
};
FrameExtents frame_extents(Interp& tk, const std::string& path);

}  // namespace paperwren::tk
