/*
 * Checks that release_in_background destroys what it is handed, whether it gets a shared or a
 * unique pointer, on a thread other than the caller's. Each Witness reports the id of the thread
 * that destroys it through a promise.
 */
#include "platform/background_release.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace paperwren {
namespace {

// Reports the thread that destroys it.
class Witness {
 public:
  explicit Witness(std::promise<std::thread::id>& destroyed_on) : destroyed_on_(destroyed_on) {}
  Witness(const Witness&) = delete;
  Witness& operator=(const Witness&) = delete;
  // A second set_value on the same promise throws, so each Witness can report only one
  // destruction.
  ~Witness() { destroyed_on_.set_value(std::this_thread::get_id()); }

 private:
  std::promise<std::thread::id>& destroyed_on_;
};

TEST(BackgroundReleaseTest, DestroysEachObjectOnAnotherThread) {
  std::promise<std::thread::id> first, second;
  auto first_done = first.get_future();
  auto second_done = second.get_future();
  release_in_background(std::make_shared<Witness>(first));
  release_in_background(std::make_unique<Witness>(second));
  // The bounded wait makes a release that never happens fail the test instead of hanging it.
  ASSERT_EQ(first_done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(second_done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(first_done.get(), std::this_thread::get_id());
  EXPECT_NE(second_done.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace paperwren
