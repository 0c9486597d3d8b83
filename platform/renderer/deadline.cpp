#include "platform/renderer/deadline.hpp"

#include <atomic>

#include "platform/renderer/renderer.hpp"

namespace paperwren {

namespace renderer {

Deadline::Deadline(fz_cookie* cookie, std::chrono::milliseconds limit)
    : watcher_([this, cookie, limit] {
        std::unique_lock lock(mutex_);
        if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) cookie->abort = 1;
      }) {}

Deadline::~Deadline() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  done_changed_.notify_all();
  watcher_.join();
}

}  // namespace renderer

namespace {
std::atomic<std::chrono::milliseconds::rep> g_render_time_limit{MAX_RENDER_TIME.count()};
}  // namespace

std::chrono::milliseconds render_time_limit() {
  return std::chrono::milliseconds(g_render_time_limit.load());
}

void set_render_time_limit(std::chrono::milliseconds limit) {
  g_render_time_limit.store(limit.count());
}

}  // namespace paperwren
