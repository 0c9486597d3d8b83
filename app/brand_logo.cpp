/*
 * Builds the header's logo panel: a fixed-size frame holding either the logo picture from the
 * program directory, scaled to fit, or a two-line text logo. The constructor tries show_image
 * first; any exception from decoding, resizing or making the photo drops the partial picture and
 * its label, and show_text fills the frame instead.
 */
#include "app/brand_logo.hpp"

#include "app/look.hpp"
#include "app/ui_scale.hpp"
#include "platform/renderer/renderer.hpp"
#include "platform/resample.hpp"

namespace paperwren {

namespace {
constexpr const char* PANEL_BG = look::HEADER_BG;
}

BrandLogo::BrandLogo(const tk::Widget& master, const std::string& name,
                     const std::filesystem::path& program_dir, const tk::Options& options) {
  tk::Options all{{"-width", std::to_string(scaled(master.tk(), 300))},
                  {"-height", std::to_string(scaled(master.tk(), 72))},
                  {"-bg", PANEL_BG}};
  // The caller's options follow the defaults, so they reach the toolkit after them.
  all.insert(all.end(), options.begin(), options.end());
  frame = master.child("frame", name, all);
  // Keeps the scaled 300 by 72 box rather than shrinking the frame to its content.
  frame.pack_propagate(false);
  try {
    show_image(program_dir / FILE_NAME);
  } catch (const std::exception&) {
    // Any failure to load or show the picture falls back to the text logo, silently.
    photo.reset();
    // A label made before the failure would otherwise sit beside the text logo.
    for (auto& child : frame.children()) child.destroy();
    show_text();
  }
}

void BrandLogo::show_image(const std::filesystem::path& file) {
  RasterImage image = decode_image_file(file.string()).to_rgb();
  const auto [w, h] = fit_within(image.width(), image.height(), scaled(frame.tk(), MAX_WIDTH),
                                 scaled(frame.tk(), MAX_HEIGHT));
  // The resample runs only when fit_within gave a different size.
  if (w != image.width() || h != image.height()) image = resize_lanczos(image, w, h);
  // Held as a member because the label names this photo and needs it to stay alive.
  photo = std::make_unique<tk::Photo>(frame.tk(), image);
  frame.child("label", "image", {{"-image", photo->name()}, {"-bg", PANEL_BG}, {"-bd", "0"}})
      .pack({{"-side", "left"}});
}

void BrandLogo::show_text() {
  tk::Widget text = frame.child("frame", "text", {{"-bg", PANEL_BG}});
  text.pack({{"-side", "left"}});
  text.child("label", "name",
             {{"-text", "Paperwren"},
              {"-font", look::script_font(24, "bold italic")},
              {"-fg", look::BRAND_NAME_FG},
              {"-bg", PANEL_BG}})
      .pack({{"-anchor", "w"}});
  text.child("label", "maker",
             {{"-text", "BY ORVIK LABS"},
              {"-font", look::ui_font(8)},
              {"-fg", look::BRAND_MAKER_FG},
              {"-bg", PANEL_BG}})
      .pack({{"-anchor", "w"}});
}

}  // namespace paperwren
