// Where the signature tool's image comes from: the drawing pad or an image file.
#include "app/app.hpp"
#include "app/tools/signature_pad.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

void App::make_sig() {
  SignaturePad d(root());
  // A pad that could not hold the grab has closed already.
  if (d.win.exists()) tk_.call({"tkwait", "window", d.win.path()});
  if (!d.result) return;
  signature = std::move(d.result);
  sig_ghost.forget();
  arm("signature");
}

void App::import_sig() {
  const std::string chosen = dialogs_->open_file({"", {{"Images", "*.png *.jpg *.jpeg"}}, ""});
  if (chosen.empty()) return;
  signature = decode_image_file(chosen).to_rgba();
  sig_ghost.forget();
  arm("signature");
}

}  // namespace paperwren
