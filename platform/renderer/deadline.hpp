#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/renderer/mupdf.hpp"

namespace paperwren::renderer {

// Raises a cookie's abort flag once the time limit has passed, unless the work ends first.
// MuPDF checks the flag between drawing operations, so a page whose few bytes expand into
// billions of operations stops in time.
class Deadline {
 public:
  Deadline(fz_cookie* cookie, std::chrono::milliseconds limit);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace paperwren::renderer
