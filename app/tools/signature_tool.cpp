#include <algorithm>
#include <memory>

#include "app/app.hpp"
#include "app/model/signature_geometry.hpp"
#include "app/properties_panel.hpp"
#include "app/theme.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// The drawn or imported signature image, placed where the gesture ends.
class SignatureTool final : public PageMarkTool {
 public:
  const char* mode() const override { return "signature"; }
  const char* title() const override { return "Signature"; }

  void panel(PropertiesPanel& panel, App& app) const override {
    panel.heading("SIGNATURE", "12 6");
    panel.stacked_button(
        "draw", "Draw Signature", [&app] { app.make_sig(); }, "4");
    panel.stacked_button(
        "import", "Import Signature", [&app] { app.import_sig(); }, "4 12");
  }

  void press(App& app, const PagePoint& at) const override {
    if (!app.signature()) return;
    const auto [x, y] = app.canvas_xy(at);
    const double s = app.render_scale();
    app.show_preview({app.page_canvas().create_rectangle(
        x, y, x + 180 * s, y + 70 * s, {{"-outline", ACCENT}, {"-width", "2"}, {"-dash", "5 3"}})});
  }

  // The signature itself, at the width the gesture gives it, centred on the pointer.
  void drag(App& app, const PagePoint& start, const PagePoint& at) const override {
    if (!app.signature()) return;
    const auto [x, y] = app.canvas_xy(at);
    const tk::Photo& ghost = app.signature_ghost(signature_ghost_width(start.x, at.x));
    app.show_preview(
        {app.page_canvas().create_image(x, y, {{"-anchor", "center"}, {"-image", ghost.name()}})});
  }

 protected:
  void commit(App& app, const PagePoint& start, const PagePoint& at) const override {
    const RasterImage& image = app.signature().value();
    const double ratio = static_cast<double>(image.height()) / std::max(1, image.width());
    const SignaturePlacement place = signature_placement(start.x, at.x, at.y, ratio);
    app.commit_gesture("Signature", [&](PDFBackend& engine) {
      engine.add_image(app.page(), place.x, place.y_top, image, place.width);
    });
  }
};

}  // namespace

const Tool& signature_tool() {
  static const SignatureTool tool;
  return tool;
}

}  // namespace paperwren
