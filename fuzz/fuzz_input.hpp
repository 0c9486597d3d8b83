#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "app/model/edit_session.hpp"

namespace paperwren::fuzz {

// A private scratch folder per process, made on first use and removed at exit. The engine works
// on paths, so every input is written to a file there first.
const std::filesystem::path& scratch_dir();

// Writes the input to the scratch folder's input file and returns its path.
std::filesystem::path write_input(const uint8_t* data, size_t size);

// Largest bitmap a fuzz target asks for: enough to reach every drawing path, small enough that
// thousands of runs a second stay within the memory limit.
inline constexpr double FUZZ_MAX_PIXELS = 1024.0 * 1024;

// Caps `scale` so that a page of `width` x `height` points renders within FUZZ_MAX_PIXELS.
double capped_scale(double width, double height, double scale);

// A file opened as the window opens one: through an edit session in the scratch folder, which
// checks the candidate, makes its private work copy, opens that and checks the document limits.
// Targets work on backend() and the work copy, never on the file itself. The work copy goes with
// the object, so a fuzzing run leaves no copies behind.
class OpenedInput {
 public:
  // Throws whatever the open throws.
  explicit OpenedInput(const std::filesystem::path& file);
  ~OpenedInput();
  OpenedInput(const OpenedInput&) = delete;
  OpenedInput& operator=(const OpenedInput&) = delete;

  EditSession& session() { return session_; }
  PDFBackend& backend() { return session_.backend(); }
  const std::string& work() const { return *session_.work(); }

 private:
  EditSession session_;
};

// Choices for the edit targets, read from the last bytes of the input. The whole input is still
// the file: readers skip what follows the last end-of-file marker, so seeds stay plain PDF files
// and mutations near the end steer the edit. Past the start of the input every read gives 0.
class TailBytes {
 public:
  static constexpr size_t SPAN = 96;

  TailBytes(const uint8_t* data, size_t size);

  uint8_t byte();
  // One of `count` choices.
  size_t pick(size_t count);
  // A coordinate of a page `extent` points long: mostly on or near the page, sometimes far off
  // it, infinite or not a number.
  double coordinate(double extent);
  // Up to `max_length` bytes as a string (any byte value).
  std::string text(size_t max_length);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t used_ = 0;
};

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
