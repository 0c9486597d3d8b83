#include "security/session_signals.hpp"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>

#include "security/directory_removal.hpp"

namespace paperwren {

namespace {

// Session directories that a terminating signal removes: fixed storage, filled in before the
// handler can look, so that the handler reads it without allocating or locking.
struct SignalSlot {
  std::atomic<bool> used{false};
  pid_t owner = 0;  // a forked child inherits the table but owns none of these directories
  char path[PATH_MAX] = {};
};
SignalSlot g_signal_slots[SESSION_SIGNAL_SLOTS];
std::mutex g_signal_slots_mutex;

const int CLEANUP_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void remove_sessions_and_end(int signal_number) {
  const pid_t self = ::getpid();
  for (auto& slot : g_signal_slots) {
    if (!slot.used.load(std::memory_order_acquire) || slot.owner != self) continue;
    const int fd = ::open(slot.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    remove_directory_contents(fd);
    ::close(fd);
    ::rmdir(slot.path);
  }
  // The handler was reset to the default on entry; the signal, blocked until the handler
  // returns, then ends the process as it would have without us.
  ::raise(signal_number);
}

}  // namespace

void install_session_signal_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int signal_number : CLEANUP_SIGNALS) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      const bool plain = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
      if (!plain) continue;
      struct sigaction action {};
      action.sa_handler = remove_sessions_and_end;
      action.sa_flags = SA_RESETHAND;
      sigemptyset(&action.sa_mask);
      for (const int other : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, other);
      ::sigaction(signal_number, &action, nullptr);
    }
  });
}

bool register_for_signals(const fs::path& dir) {
  const std::string text = dir.string();
  if (text.size() >= PATH_MAX) return false;
  std::lock_guard guard(g_signal_slots_mutex);
  for (auto& slot : g_signal_slots) {
    if (slot.used.load(std::memory_order_relaxed)) continue;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    slot.owner = ::getpid();
    slot.used.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

void unregister_for_signals(const fs::path& dir) {
  const std::string text = dir.string();
  std::lock_guard guard(g_signal_slots_mutex);
  for (auto& slot : g_signal_slots) {
    if (slot.used.load(std::memory_order_relaxed) && slot.owner == ::getpid() &&
        text == slot.path) {
      slot.used.store(false, std::memory_order_release);
    }
  }
}

}  // namespace paperwren
