#include <algorithm>
#include <memory>

#include "app/app.hpp"
#include "app/look.hpp"
#include "app/model/signature_geometry.hpp"
#include "app/model/signature_ghost.hpp"
#include "app/properties_panel.hpp"
#include "app/tools/tool.hpp"
#include "platform/tk/photo.hpp"

namespace paperwren {

namespace {

// The signature follows the pointer at the width the gesture gives it; the press shows where a
// plain click puts it.
class SignatureGesture final : public PageMarkGesture {
 public:
  SignatureGesture(App& app, const PagePoint& start)
      : PageMarkGesture(app, start), ghosts_(app.signature_ghosts()) {
    if (!app_.signature()) return;
    const auto [x, y] = app_.canvas_xy(start);
    const double s = app_.render_scale();
    show({app_.page_canvas().create_rectangle(
        x, y, x + 180 * s, y + 70 * s,
        {{"-outline", look::ACCENT}, {"-width", "2"}, {"-dash", "5 3"}})});
  }
  // The image item goes before the photo it shows.
  ~SignatureGesture() override {
    try {
      clear_preview();
    } catch (...) {
      // The window is going: nothing is left to show the preview on.
    }
  }

  // The signature itself, centred on the pointer.
  void drag(const PagePoint& at) override {
    if (!app_.signature()) return;
    const auto [x, y] = app_.canvas_xy(at);
    const tk::Photo& ghost = ghost_photo(signature_ghost_width(start().x, at.x));
    show(
        {app_.page_canvas().create_image(x, y, {{"-anchor", "center"}, {"-image", ghost.name()}})});
  }

 protected:
  PageChange commit(const PagePoint& at) override {
    const RasterImage& image = app_.signature().value();
    const double ratio = static_cast<double>(image.height()) / std::max(1, image.width());
    const SignaturePlacement place = signature_placement(start().x, at.x, at.y, ratio);
    return app_.commit_gesture("Signature", [&](PDFBackend& engine) {
      engine.add_image(app_.page(), place.x, place.y_top, image, place.width);
    });
  }

 private:
  // The signature `width` page points wide at the view's scale, as the photo the preview shows
  // (one photo for the gesture, refilled on each motion).
  const tk::Photo& ghost_photo(double width) {
    const RasterImage& ghost = ghosts_->image(*app_.signature(), width, app_.render_scale());
    if (photo_) {
      photo_->put(ghost);
    } else {
      photo_ = std::make_unique<tk::Photo>(app_.tk(), ghost);
    }
    return *photo_;
  }

  std::shared_ptr<SignatureGhost> ghosts_;
  std::unique_ptr<tk::Photo> photo_;
};

// The drawn or imported signature image, placed where the gesture ends.
class SignatureTool final : public Tool {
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

  std::unique_ptr<Gesture> press(App& app, const PagePoint& at) const override {
    return std::make_unique<SignatureGesture>(app, at);
  }
};

}  // namespace

const Tool& signature_tool() {
  static const SignatureTool tool;
  return tool;
}

}  // namespace paperwren
