/*
 * Prepares each fuzz input for the engine. A scratch folder is made once per process, and each
 * input overwrites the same file in it. OpenedInput opens that file through an edit session and
 * deletes the session's work copy when it goes. TailBytes hands out choices read backwards from
 * the input's end, and capped_scale bounds render sizes.
 */
#include "fuzz/fuzz_input.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren::fuzz {

namespace {

void remove_scratch() { remove_tree_best_effort(scratch_dir()); }

}  // namespace

const std::filesystem::path& scratch_dir() {
  // The lambda runs once, on the first call, so the render time limit is set and the folder made
  // before any target writes an input.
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
  // Every input reuses one file name; trunc drops the extra bytes a longer previous input left.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) throw std::runtime_error("Cannot write the fuzz input to " + path.string());
  return path;
}

OpenedInput::OpenedInput(const std::filesystem::path& file) : session_(scratch_dir().string()) {
  session_.open(file.string());
}

OpenedInput::~OpenedInput() {
  std::error_code ignored;
  std::filesystem::remove(work(), ignored);
}

TailBytes::TailBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

uint8_t TailBytes::byte() {
  // Reads run from the last byte backwards and stop after SPAN bytes or at the start of a short
  // input: with size 3, the fourth read gives 0.
  if (used_ >= SPAN || used_ >= size_) return 0;
  return data_[size_ - 1 - used_++];
}

size_t TailBytes::pick(size_t count) { return count == 0 ? 0 : byte() % count; }

double TailBytes::coordinate(double extent) {
  constexpr double FAR_COORDINATES[] = {-1e9,
                                        1e300,
                                        -0.0,
                                        std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::quiet_NaN(),
                                        1e-300};
  const uint8_t kind = byte();
  // Bytes 250 to 255 select the six far values in order.
  if (kind >= 250) return FAR_COORDINATES[kind - 250];
  const double fraction = ((static_cast<unsigned>(byte()) << 8) | byte()) / 65535.0;
  // Up to a tenth of the page beyond either edge.
  return (fraction * 1.2 - 0.1) * extent;
}

std::string TailBytes::text(size_t max_length) {
  const size_t length = pick(max_length + 1);
  std::string out;
  for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(byte()));
  return out;
}

double capped_scale(double width, double height, double scale) {
  const double area = std::abs(width * height);
  if (!std::isfinite(area) || area <= 0) return scale;
  // Example: a 612 x 792 page has area 484704, so the limit is sqrt(1048576 / 484704) ≈ 1.47 and a
  // scale of 4 becomes 1.47. A zero, infinite or NaN area leaves the scale as given.
  const double limit = std::sqrt(FUZZ_MAX_PIXELS / area);
  return std::min(scale, limit);
}

}  // namespace paperwren::fuzz
