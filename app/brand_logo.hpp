#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/tk/photo.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren {

// The header's logo panel: the logo file beside the program, shrunk to fit, or the product name
// in text when the file cannot be shown.
class BrandLogo {
 public:
  static constexpr const char* FILE_NAME = "Paperwren_Header_Logo.png";
  // On a 96-dpi screen; they grow with the fonts on a denser one.
  static constexpr int MAX_WIDTH = 292;
  static constexpr int MAX_HEIGHT = 68;

  BrandLogo(const tk::Widget& master, const std::string& name,
            const std::filesystem::path& program_dir, const tk::Options& options = {});

  tk::Widget frame;
  std::unique_ptr<tk::Photo> photo;

 private:
  void show_image(const std::filesystem::path& file);
  void show_text();
};

}  // namespace paperwren
