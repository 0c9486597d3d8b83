/*
 * Provides the "draw" tool. A press on the page starts a DrawGesture, which adds each drag point
 * to its stroke and passes a smoothed canvas line to show as a live preview. On commit it gives
 * the same smoothed points to the backend as one stroke. The tool's panel binds a width spinbox to
 * the shared settings and adds a button that changes the pen colour through a dialog. draw_tool
 * hands out one static instance.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/model/hex_color.hpp"
#include "app/model/ink.hpp"
#include "app/model/pen_color.hpp"
#include "app/properties_panel.hpp"
#include "app/tool_settings.hpp"
#include "app/tools/tool.hpp"
#include "backend/pdf_backend.hpp"
#include "platform/tk/canvas.hpp"

namespace paperwren {

namespace {

// The dialog opens on the current pen colour. If it is cancelled, or parse_hex_color rejects its
// answer, the setting stays as it was; otherwise the colour is stored in the form to_hex_color
// gives it.
void choose_pen_color(ToolContext& context) {
  ToolSettings& settings = context.settings();
  const auto chosen = context.dialogs().choose_color(settings.pen_color(), "Choose Pen Color");
  if (!chosen) return;
  if (const auto color = parse_hex_color(*chosen)) settings.set_pen_color(to_hex_color(*color));
}

// The stroke from the press through every motion, shown live and committed smoothed.
class DrawGesture final : public PageMarkGesture {
 public:
  // The press point is the stroke's first point, so a stroke already holds one point before any
  // motion.
  DrawGesture(ToolContext& context, const PagePoint& start)
      : PageMarkGesture(context, start), stroke_{start} {}

  void drag(const PagePoint& at) override {
    stroke_.push_back(at);
    // A flat list of canvas coordinates, x0 y0 x1 y1 and so on, as create_line takes them.
    std::vector<double> xy;
    for (const auto& q : _smooth_points(stroke_)) {
      const auto [x, y] = context_.canvas_xy(q);
      xy.push_back(x);
      xy.push_back(y);
    }
    // Fewer than four numbers means fewer than two points after smoothing, which makes no line, so
    // no preview is shown yet.
    if (xy.size() < 4) return;
    // The preview width follows the view's scale but never drops below one pixel: pen width 0.5 at
    // scale 1.5 gives 0.75, which is drawn as 1.
    const double width = std::max(1.0, context_.settings().pen_width() * context_.render_scale());
    char width_text[32];
    // Tk options are strings, so the width is formatted here; for example, 2.25 becomes "2.250".
    std::snprintf(width_text, sizeof width_text, "%.3f", width);
    show({context_.page_canvas().create_line(xy, {{"-fill", context_.settings().pen_color()},
                                                  {"-width", width_text},
                                                  {"-smooth", "1"},
                                                  {"-splinesteps", "24"},
                                                  {"-capstyle", "round"},
                                                  {"-joinstyle", "round"}})});
  }

 protected:
  std::string label() const override { return "Drawing"; }
  // The smoothing is recomputed from the whole stroke, so the committed points match the last
  // preview. The width goes to the backend in page units, without the render scale the preview
  // applies.
  void commit(PDFBackend& engine, int page, const PagePoint&) override {
    const RgbColor color = rgb_from_hex(context_.settings().pen_color());
    engine.add_stroke(page, _smooth_points(stroke_), context_.settings().pen_width(), color);
  }

 private:
  // The page points so far, from the press to the latest motion.
  std::vector<PagePoint> stroke_;
};

// Free-hand ink, smoothed, in the pen's width and colour.
class DrawTool final : public Tool {
 public:
  const char* mode() const override { return "draw"; }
  const char* title() const override { return "Draw"; }
  const char* cursor() const override { return "pencil"; }

  void panel(PropertiesPanel& panel, ToolContext& context) const override {
    panel.label("Pen Width", 0);
    panel.spinbox("width", defaults::PEN_WIDTH_MIN, defaults::PEN_WIDTH_MAX,
                  context.settings().pen_width_var(), 0);
    panel.label("Ink Color", 1);
    panel.color_button([&context] { choose_pen_color(context); }, 1);
    panel.grid_note("Ink appears live while you draw.", 2, false);
  }

  // Each press returns a new gesture, so every stroke starts with an empty point list of its own.
  std::unique_ptr<Gesture> press(ToolContext& context, const PagePoint& at) const override {
    return std::make_unique<DrawGesture>(context, at);
  }
};

}  // namespace

// A function-local static is built once, on the first call, and the same instance is returned each
// time after that.
const Tool& draw_tool() {
  static const DrawTool tool;
  return tool;
}

}  // namespace paperwren
