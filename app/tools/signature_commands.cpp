// Where the signature tool's image comes from: the drawing pad or an image file.
#include <filesystem>

#include "app/app.hpp"
#include "app/tools/signature_pad.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

void App::make_sig() {
  SignaturePad d(root());
  // A pad that could not hold the grab has closed already.
  if (d.win.exists()) tk_.call({"tkwait", "window", d.win.path()});
  if (!d.result) return;
  set_signature(std::move(*d.result));
  arm("signature");
}

void App::import_sig() {
  const std::string chosen = dialogs_->open_file({"", {{"Images", "*.png *.jpg *.jpeg"}}, ""});
  if (chosen.empty()) return;
  try {
    set_signature(decode_image_file(chosen).to_rgba());
  } catch (const std::exception&) {
    // The decoder's words (a library's, or a path) mean nothing to the user; the signature as
    // it was stays.
    set_status("The image " + std::filesystem::path(chosen).filename().string() +
               " cannot be read.");
    dialogs_->show_error("Import Signature", "The image cannot be read.");
    return;
  }
  arm("signature");
}

}  // namespace paperwren
