#pragma once
// The settings a new window starts with, and the ranges the panels allow.

namespace paperwren::defaults {

inline constexpr double ZOOM = 1.15;
inline constexpr int PEN_WIDTH = 3, PEN_WIDTH_MIN = 1, PEN_WIDTH_MAX = 20;
inline constexpr int TEXT_SIZE = 14, TEXT_SIZE_MIN = 6, TEXT_SIZE_MAX = 72;
inline constexpr const char* PEN_COLOR = "#e21b2d";
inline constexpr const char* FONT_FAMILY = "Helvetica";
inline constexpr const char* FONT_FAMILIES[] = {"Helvetica", "Times-Roman", "Courier"};
inline constexpr int HISTORY_LIMIT = 30;

}  // namespace paperwren::defaults
