#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/renderer/mupdf.hpp"

namespace paperwren::renderer {

// Raises the abort flag of the cookie it is armed with once that cookie's time has passed.
// MuPDF checks the flag between drawing operations, so a page whose few bytes expand into
// billions of operations stops in time. One thread serves every page of a document: a thread
// started per page costs more than drawing a thumbnail, and thousands of them crowd a busy
// machine.
class Watch {
 public:
  Watch() = default;
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void arm(fz_cookie* cookie, std::chrono::milliseconds limit);
  void disarm();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  fz_cookie* cookie_ = nullptr;
  std::chrono::steady_clock::time_point due_;
  bool idle_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// Arms a document's watch for the lifetime of one call.
class Deadline {
 public:
  Deadline(Watch& watch, fz_cookie* cookie, std::chrono::milliseconds limit) : watch_(watch) {
    watch_.arm(cookie, limit);
  }
  ~Deadline() { watch_.disarm(); }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  Watch& watch_;
};

}  // namespace paperwren::renderer
