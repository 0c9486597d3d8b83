// Where the signature tool's image comes from: the drawing pad or an image file.
#include "app/tools/signature_commands.hpp"

#include <filesystem>

#include "app/tools/signature_pad.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

void draw_signature(ToolContext& context) {
  SignaturePad d(context.root());
  // A pad that could not hold the grab has closed already.
  if (d.win.exists()) context.tk().call({"tkwait", "window", d.win.path()});
  if (!d.result) return;
  context.set_signature(std::move(*d.result));
  context.arm("signature");
}

void import_signature(ToolContext& context) {
  const std::string chosen =
      context.dialogs().open_file({"", {{"Images", "*.png *.jpg *.jpeg"}}, ""});
  if (chosen.empty()) return;
  try {
    context.set_signature(decode_image_file(chosen).to_rgba());
  } catch (const std::exception&) {
    // The decoder's words (a library's, or a path) mean nothing to the user; the signature as
    // it was stays.
    context.set_status("The image " + std::filesystem::path(chosen).filename().string() +
                       " cannot be read.");
    context.dialogs().show_error("Import Signature", "The image cannot be read.");
    return;
  }
  context.arm("signature");
}

}  // namespace paperwren
