#pragma once

namespace paperwren {

inline constexpr const char* VERSION = "2.9.4";
inline constexpr const char* ACCENT = "#ff242d";
inline constexpr const char* BG = "#101419";
inline constexpr const char* PANEL = "#171d23";
inline constexpr const char* TEXT = "#f5f7fa";

}  // namespace paperwren
