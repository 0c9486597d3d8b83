#include "fuzz/fuzz_input.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/files.hpp"
#include "platform/renderer.hpp"

namespace paperwren::fuzz {

namespace {

void remove_scratch() { remove_tree_best_effort(scratch_dir()); }

}  // namespace

const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    // Well inside libFuzzer's -timeout, so that a page that takes too long is a correct result.
    set_render_time_limit(std::chrono::seconds(2));
    auto made = create_temp_dir(system_temp_dir(), "paperwren_fuzz_");
    std::atexit(remove_scratch);
    return made;
  }();
  return dir;
}

std::filesystem::path write_input(const uint8_t* data, size_t size) {
  const auto path = scratch_dir() / "input.pdf";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) throw std::runtime_error("Cannot write the fuzz input to " + path.string());
  return path;
}

double capped_scale(double width, double height, double scale) {
  const double area = std::abs(width * height);
  if (!std::isfinite(area) || area <= 0) return scale;
  const double limit = std::sqrt(kFuzzMaxPixels / area);
  return std::min(scale, limit);
}

}  // namespace paperwren::fuzz
