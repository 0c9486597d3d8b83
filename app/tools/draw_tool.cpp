#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/app.hpp"
#include "app/model/ink.hpp"
#include "app/model/pen_color.hpp"
#include "app/properties_panel.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// The stroke from the press through every motion, shown live and committed smoothed.
class DrawGesture final : public PageMarkGesture {
 public:
  DrawGesture(App& app, const PagePoint& start) : PageMarkGesture(app, start), stroke_{start} {}

  void drag(const PagePoint& at) override {
    stroke_.push_back(at);
    std::vector<double> xy;
    for (const auto& q : _smooth_points(stroke_)) {
      const auto [x, y] = app_.canvas_xy(q);
      xy.push_back(x);
      xy.push_back(y);
    }
    if (xy.size() < 4) return;
    const double width = std::max(1.0, app_.settings().pen_width() * app_.render_scale());
    char width_text[32];
    std::snprintf(width_text, sizeof width_text, "%.3f", width);
    show({app_.page_canvas().create_line(xy, {{"-fill", app_.settings().pen_color()},
                                              {"-width", width_text},
                                              {"-smooth", "1"},
                                              {"-splinesteps", "24"},
                                              {"-capstyle", "round"},
                                              {"-joinstyle", "round"}})});
  }

 protected:
  PageChange commit(const PagePoint&) override {
    const std::vector<PagePoint> points = _smooth_points(stroke_);
    const int width = app_.settings().pen_width();
    const RgbColor color = rgb_from_hex(app_.settings().pen_color());
    return app_.commit_gesture("Drawing", [&](PDFBackend& engine) {
      engine.add_stroke(app_.page(), points, width, color);
    });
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

  void panel(PropertiesPanel& panel, App& app) const override {
    panel.label("Pen Width", 0);
    panel.spinbox("width", defaults::PEN_WIDTH_MIN, defaults::PEN_WIDTH_MAX,
                  app.settings().pen_width_var(), 0);
    panel.label("Ink Color", 1);
    panel.color_button([&app] { app.choose_pen_color(); }, 1);
    panel.grid_note("Ink appears live while you draw.", 2, false);
  }

  std::unique_ptr<Gesture> press(App& app, const PagePoint& at) const override {
    return std::make_unique<DrawGesture>(app, at);
  }
};

}  // namespace

const Tool& draw_tool() {
  static const DrawTool tool;
  return tool;
}

}  // namespace paperwren
