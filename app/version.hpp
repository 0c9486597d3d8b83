#pragma once

namespace paperwren {

inline constexpr const char* VERSION = "2.9.4";

}  // namespace paperwren
