#include "platform/renderer/deadline.hpp"

#include <atomic>

#include "platform/renderer/renderer.hpp"

namespace paperwren {

namespace renderer {

Watch::~Watch() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Watch::arm(fz_cookie* cookie, std::chrono::milliseconds limit) {
  std::lock_guard lock(mutex_);
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  const auto due = std::chrono::steady_clock::now() + limit;
  // A watcher asleep until an earlier time wakes by itself and sees the new time then; one
  // asleep for good, or until a later time (the limit was lowered), is woken.
  const bool wake = idle_ || due < due_;
  cookie_ = cookie;
  due_ = due;
  if (wake) changed_.notify_all();
}

void Watch::disarm() {
  std::lock_guard lock(mutex_);
  cookie_ = nullptr;
}

void Watch::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!cookie_) {
      idle_ = true;
      changed_.wait(lock);
      idle_ = false;
      continue;
    }
    if (std::chrono::steady_clock::now() >= due_) {
      cookie_->abort = 1;
      cookie_ = nullptr;
      continue;
    }
    changed_.wait_until(lock, due_);
  }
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
