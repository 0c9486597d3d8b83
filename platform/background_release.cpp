/*
 * Keeps one lazily started worker thread that destroys queued shared pointers one at a time. It
 * releases the lock while each destructor runs, so callers can keep queuing. The process-wide
 * Releaser is destroyed at exit, and its destructor waits for the worker to drain the queue.
 */
#include "platform/background_release.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace paperwren {

namespace {

class Releaser {
 public:
  Releaser() = default;
  Releaser(const Releaser&) = delete;
  Releaser& operator=(const Releaser&) = delete;

  // Joined at exit, after whatever is still queued is destroyed.
  ~Releaser() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void add(std::shared_ptr<void> object) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(object));
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Returns only when the queue is empty, so stopping still destroys everything already
      // queued.
      if (queue_.empty()) return;
      std::shared_ptr<void> object = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      object.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<void>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

Releaser& releaser() {
  static Releaser instance;
  return instance;
}

}  // namespace

void release_in_background(std::shared_ptr<void> object) {
  // Null pointers are dropped without starting the thread.
  if (object) releaser().add(std::move(object));
}

}  // namespace paperwren
