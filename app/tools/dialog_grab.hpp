#pragma once

#include "platform/tk/widget.hpp"

namespace paperwren {

// Gives `win` the local input grab. A window that the display has not mapped yet cannot take
// a grab, so it is first waited for.
void take_grab(const tk::Widget& win);

}  // namespace paperwren
