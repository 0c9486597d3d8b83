/*
 * Defines the highlight tool as a PageMarkTool: dragging previews a stippled yellow rectangle, and
 * on release the base class asks for confirmation, then calls commit. Commit adds a highlight
 * rectangle through one undoable gesture, and the base class then redraws the page and its
 * thumbnail.
 */
#include "app/app.hpp"
#include "app/look.hpp"
#include "app/properties_panel.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// A translucent yellow rectangle dragged across the page.
class HighlightTool final : public PageMarkTool {
 public:
  const char* mode() const override { return "highlight"; }
  const char* title() const override { return "Highlight"; }
  const char* cursor() const override { return "crosshair"; }

  void panel(PropertiesPanel& panel, App&) const override {
    panel.label("Highlight", 0);
    panel.frame()
        .child(
            "label", "swatch",
            {{"-text", "Yellow \u2022 translucent"}, {"-bg", look::PROPS_BG}, {"-fg", "#f2d45c"}})
        .grid({{"-row", "0"}, {"-column", "1"}, {"-sticky", "w"}, {"-padx", "8"}});
    panel.grid_note("Drag across the area to highlight.", 1, false);
  }

  // Both corners are page points, and preview_rectangle turns them into canvas coordinates at the
  // scale actually drawn.
  void drag(App& app, const PagePoint& start, const PagePoint& at) const override {
    preview_rectangle(app, start, at,
                      {{"-fill", "#ffe000"}, {"-outline", "#ffe000"}, {"-stipple", "gray50"}});
  }

 protected:
  void commit(App& app, const PagePoint& start, const PagePoint& at) const override {
    app.commit_gesture("Highlight", [&](PDFBackend& engine) {
      engine.add_rect(app.page(), start.x, start.y, at.x, at.y, RectKind::highlight);
    });
  }
};

}  // namespace

const Tool& highlight_tool() {
  // One shared instance, made on first call, is handed to every caller.
  static const HighlightTool tool;
  return tool;
}

}  // namespace paperwren
