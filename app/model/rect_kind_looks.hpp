#pragma once

#include "backend/page_marks.hpp"

namespace paperwren {

// How the window shows a rectangle kind: the live preview of a drag (Tk colours, kept apart from
// the engine's PDF colours on purpose) and, for a kind with a `mode`, its pointer tool. A kind
// without a `mode` has no tool in the window.
struct RectKindLook {
  RectKind kind;
  // The live preview of a drag: fill, outline and stipple (empty: solid).
  const char* preview_fill;
  const char* preview_outline;
  const char* preview_stipple = "";
  // The tool: its mode (none: no tool), heading and toolbar glyph; the properties panel's swatch
  // text, swatch colour and note; the name of the undo step its mark makes.
  const char* mode = nullptr;
  const char* title = nullptr;
  const char* glyph = nullptr;
  const char* swatch = nullptr;
  const char* swatch_color = nullptr;
  const char* note = nullptr;
  const char* undo_label = nullptr;
};

inline constexpr RectKindLook RECT_KIND_LOOKS[] = {
    {.kind = RectKind::highlight,
     .preview_fill = "#ffe000",
     .preview_outline = "#ffe000",
     .preview_stipple = "gray50",
     .mode = "highlight",
     .title = "Highlight",
     .glyph = "\u25B0",
     .swatch = "Yellow \u2022 translucent",
     .swatch_color = "#f2d45c",
     .note = "Drag across the area to highlight.",
     .undo_label = "Highlight"},
    {.kind = RectKind::whiteout, .preview_fill = "#ffffff", .preview_outline = "#ffffff"},
    {.kind = RectKind::box, .preview_fill = "#000000", .preview_outline = "#000000"},
};

// The row of `kind`.
const RectKindLook& rect_kind_look(RectKind kind);

}  // namespace paperwren
