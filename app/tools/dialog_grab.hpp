#pragma once

#include <chrono>

#include "platform/tk/widget.hpp"

namespace paperwren {

// How long a dialog waits for the display to show it and give it the grab.
inline constexpr std::chrono::milliseconds DIALOG_GRAB_PATIENCE{5000};

// Gives the dialog `win` the input grab once it is shown, retrying while a pointer button is
// held. A dialog that cannot have the grab is not modal, so it is closed: returns false with
// `win` destroyed, and the command that opened it does nothing.
bool take_grab(const tk::Widget& win, std::chrono::milliseconds patience = DIALOG_GRAB_PATIENCE);

}  // namespace paperwren
