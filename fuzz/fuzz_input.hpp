#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>

namespace paperwren::fuzz {

// A private scratch folder per process, made on first use and removed at exit. The engine works
// on paths, so every input is written to a file there first.
const std::filesystem::path& scratch_dir();

// Writes the input to the scratch folder's input file and returns its path.
std::filesystem::path write_input(const uint8_t* data, size_t size);

// Largest bitmap a fuzz target asks for: enough to reach every drawing path, small enough that
// thousands of runs a second stay within the memory limit.
inline constexpr double kFuzzMaxPixels = 1024.0 * 1024;

// Caps `scale` so that a page of `width` x `height` points renders within kFuzzMaxPixels.
double capped_scale(double width, double height, double scale);

// Runs `body`; any exception is a correct outcome for hostile input.
template <typename Body>
int guarded(Body&& body) {
  try {
    body();
  } catch (const std::exception&) {
  } catch (...) {
  }
  return 0;
}

}  // namespace paperwren::fuzz
