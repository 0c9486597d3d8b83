#include <memory>
#include <stdexcept>
#include <vector>

#include "app/look.hpp"
#include "app/model/rect_kind_looks.hpp"
#include "app/properties_panel.hpp"
#include "app/tools/tool.hpp"
#include "backend/pdf_backend.hpp"

namespace paperwren {

namespace {

// The rectangle from the press to the pointer, committed as a mark of `kind`.
class RectMarkGesture final : public PageMarkGesture {
 public:
  RectMarkGesture(ToolContext& context, const PagePoint& start, const RectKindLook& kind)
      : PageMarkGesture(context, start), kind_(kind) {}

  void drag(const PagePoint& at) override {
    tk::Options style{{"-fill", kind_.preview_fill}, {"-outline", kind_.preview_outline}};
    if (*kind_.preview_stipple) style.push_back({"-stipple", kind_.preview_stipple});
    preview_rectangle(at, style);
  }

 protected:
  std::string label() const override { return kind_.undo_label; }
  void commit(PDFBackend& engine, int page, const PagePoint& at) override {
    engine.add_rect(page, start().x, start().y, at.x, at.y, kind_.kind);
  }

 private:
  const RectKindLook& kind_;
};

// A rectangle of one kind dragged across the page, in the looks its row of RECT_KIND_LOOKS gives.
class RectMarkTool final : public Tool {
 public:
  explicit RectMarkTool(const RectKindLook& kind) : kind_(kind) {}

  const char* mode() const override { return kind_.mode; }
  const char* title() const override { return kind_.title; }
  const char* cursor() const override { return "crosshair"; }

  void panel(PropertiesPanel& panel, ToolContext&) const override {
    panel.label(kind_.title, 0);
    panel.frame()
        .child("label", "swatch",
               {{"-text", kind_.swatch}, {"-bg", look::PROPS_BG}, {"-fg", kind_.swatch_color}})
        .grid({{"-row", "0"}, {"-column", "1"}, {"-sticky", "w"}, {"-padx", "8"}});
    panel.grid_note(kind_.note, 1, false);
  }

  std::unique_ptr<Gesture> press(ToolContext& context, const PagePoint& at) const override {
    return std::make_unique<RectMarkGesture>(context, at, kind_);
  }

 private:
  const RectKindLook& kind_;
};

}  // namespace

const Tool& rect_mark_tool(RectKind kind) {
  // One tool per row of the table, made once; the toolbar asks only for kinds with a mode.
  static const std::vector<std::unique_ptr<RectMarkTool>> tools = [] {
    std::vector<std::unique_ptr<RectMarkTool>> made;
    for (const auto& row : RECT_KIND_LOOKS) made.push_back(std::make_unique<RectMarkTool>(row));
    return made;
  }();
  for (size_t i = 0; i < tools.size(); ++i) {
    if (RECT_KIND_LOOKS[i].kind == kind) return *tools[i];
  }
  throw std::logic_error("A rectangle kind has no row.");
}

}  // namespace paperwren
