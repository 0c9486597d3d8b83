#pragma once

#include "platform/tk/interp.hpp"

namespace paperwren {

// The window's pixel sizes (frames, buttons, panels) are those of a 96-dpi screen, while its fonts
// are sized in points and grow with the screen's density. On a denser screen the pixel sizes grow
// with the fonts, in the quarter steps that desktops scale by, so captions keep fitting their
// buttons: 1 up to about 108 dpi, 2 at 192 dpi.
double ui_scale(tk::Interp& tk);
// `pixels` of the 96-dpi layout on this screen.
int scaled(tk::Interp& tk, int pixels);

}  // namespace paperwren
