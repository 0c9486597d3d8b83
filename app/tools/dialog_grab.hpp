#pragma once

#include <chrono>
#include <functional>

#include "platform/tk/widget.hpp"

namespace paperwren {

// How long a dialog waits for the display to show it and give it the grab.
inline constexpr std::chrono::milliseconds DIALOG_GRAB_PATIENCE{5000};

// Gives the dialog `win` the input grab once it is shown, retrying while a pointer button is
// held. A dialog that cannot have the grab is not modal, so it is closed: returns false with
// `win` destroyed, and the command that opened it does nothing.
bool take_grab(const tk::Widget& win, std::chrono::milliseconds patience = DIALOG_GRAB_PATIENCE);

// Makes the toplevel `win` a dialog of the main window: transient for it (so a window manager
// keeps it above), and left without a change through `cancel` by Escape and by the close box.
// `commands` keeps the handlers.
void make_dialog(const tk::Widget& win, tk::CommandSet& commands, std::function<void()> cancel);

// Makes the focus visible on the dark dialog `win`: the control that has the focus wears a light
// ring, the others none (their ring takes the colour behind them).
void mark_focus(const tk::Widget& win);

// Shows the dialog centred over the main window, with no toolbar hint left on screen, gives it
// the grab (see take_grab) and puts the keyboard focus on `first_field`. False when it closed.
// `width` x `height` is the dialog's size in pixels; 0 x 0 leaves it to its content.
bool show_dialog(const tk::Widget& win, const tk::Widget& first_field, int width = 0,
                 int height = 0);

// In the multi-line `text`, Tab moves on to the next field rather than typing a tab, so Tab
// walks a dialog's fields in order.
void tab_moves_on(const tk::Widget& text, tk::CommandSet& commands);

}  // namespace paperwren
