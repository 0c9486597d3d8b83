#pragma once
// Older name for the look; new code includes app/look.hpp.

#include "app/look.hpp"
#include "app/version.hpp"

namespace paperwren {

using look::ACCENT;
using look::BG;
using look::PANEL;
using look::TEXT;

}  // namespace paperwren
