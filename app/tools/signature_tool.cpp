#include <algorithm>
#include <memory>

#include "app/look.hpp"
#include "app/model/signature_geometry.hpp"
#include "app/model/signature_ghost.hpp"
#include "app/properties_panel.hpp"
#include "app/tools/signature_commands.hpp"
#include "app/tools/tool.hpp"
#include "backend/pdf_backend.hpp"
#include "platform/tk/canvas.hpp"
#include "platform/tk/photo.hpp"

namespace paperwren {

namespace {

// The signature follows the pointer at the width the gesture gives it; the press shows where a
// plain click puts it.
class SignatureGesture final : public PageMarkGesture {
 public:
  SignatureGesture(ToolContext& context, const PagePoint& start)
      : PageMarkGesture(context, start), ghosts_(context.signature_ghosts()) {
    if (!context_.signature()) return;
    const auto [x, y] = context_.canvas_xy(start);
    const double s = context_.render_scale();
    show({context_.page_canvas().create_rectangle(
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
    if (!context_.signature()) return;
    const auto [x, y] = context_.canvas_xy(at);
    const tk::Photo& ghost = ghost_photo(signature_ghost_width(start().x, at.x));
    show({context_.page_canvas().create_image(x, y,
                                              {{"-anchor", "center"}, {"-image", ghost.name()}})});
  }

 protected:
  std::string label() const override { return "Signature"; }
  void commit(PDFBackend& engine, int page, const PagePoint& at) override {
    const RasterImage& image = context_.signature().value();
    const double ratio = static_cast<double>(image.height()) / std::max(1, image.width());
    const SignaturePlacement place = signature_placement(start().x, at.x, at.y, ratio);
    engine.add_image(page, place.x, place.y_top, image, place.width);
  }

 private:
  // The signature `width` page points wide at the view's scale, as the photo the preview shows
  // (one photo for the gesture, refilled on each motion).
  const tk::Photo& ghost_photo(double width) {
    const RasterImage& ghost =
        ghosts_->image(*context_.signature(), width, context_.render_scale());
    if (photo_) {
      photo_->put(ghost);
    } else {
      photo_ = std::make_unique<tk::Photo>(context_.tk(), ghost);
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

  void panel(PropertiesPanel& panel, ToolContext& context) const override {
    panel.heading("SIGNATURE", "12 6");
    panel.stacked_button(
        "draw", "Draw Signature", [&context] { draw_signature(context); }, "4");
    panel.stacked_button(
        "import", "Import Signature", [&context] { import_signature(context); }, "4 12");
  }

  std::unique_ptr<Gesture> press(ToolContext& context, const PagePoint& at) const override {
    return std::make_unique<SignatureGesture>(context, at);
  }
};

}  // namespace

const Tool& signature_tool() {
  static const SignatureTool tool;
  return tool;
}

}  // namespace paperwren
