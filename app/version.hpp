#pragma once

namespace paperwren {

// Handed in by the build from its project version, the one place it is written.
inline constexpr const char* VERSION = PAPERWREN_VERSION;

}  // namespace paperwren
