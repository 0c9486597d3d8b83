#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app.hpp"
#include "app/model/ink.hpp"
#include "app/model/pen_color.hpp"
#include "app/properties_panel.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// Free-hand ink, smoothed, in the pen's width and colour.
class DrawTool final : public PageMarkTool {
 public:
  const char* mode() const override { return "draw"; }
  const char* title() const override { return "Draw"; }
  const char* cursor() const override { return "pencil"; }

  void panel(PropertiesPanel& panel, App& app) const override {
    panel.label("Pen Width", 0);
    panel.spinbox("width", ToolSettings::PEN_WIDTH_MIN, ToolSettings::PEN_WIDTH_MAX,
                  app.settings().pen_width_var(), 0);
    panel.label("Ink Color", 1);
    panel.color_button([&app] { app.choose_pen_color(); }, 1);
    panel.grid_note("Ink appears live while you draw.", 2, false);
  }

  void drag(App& app, const PagePoint&, const PagePoint&) const override {
    std::vector<double> xy;
    for (const auto& q : _smooth_points(app.stroke())) {
      const auto [x, y] = app.canvas_xy(q);
      xy.push_back(x);
      xy.push_back(y);
    }
    if (xy.size() < 4) return;
    const double width = std::max(1.0, app.settings().pen_width() * app.render_scale());
    char width_text[32];
    std::snprintf(width_text, sizeof width_text, "%.3f", width);
    app.show_preview({app.page_canvas().create_line(xy, {{"-fill", app.settings().pen_color()},
                                                         {"-width", width_text},
                                                         {"-smooth", "1"},
                                                         {"-splinesteps", "24"},
                                                         {"-capstyle", "round"},
                                                         {"-joinstyle", "round"}})});
  }

 protected:
  void commit(App& app, const PagePoint&, const PagePoint&) const override {
    const std::vector<PagePoint> points = _smooth_points(app.stroke());
    const int width = app.settings().pen_width();
    const RgbColor color = rgb_from_hex(app.settings().pen_color());
    app.commit_gesture("Drawing", [&](PDFBackend& engine) {
      engine.add_stroke(app.page(), points, width, color);
    });
  }
};

}  // namespace

const Tool& draw_tool() {
  static const DrawTool tool;
  return tool;
}

}  // namespace paperwren
