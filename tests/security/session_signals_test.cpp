#include "security/session_signals.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace paperwren::testing {
namespace {

// The handler holds a fixed number of directories: past that, registering says so and takes
// nothing, and a slot given back serves again.
TEST(SessionSignalsTest, RegisteringSaysWhenEverySlotIsTaken) {
  const fs::path base = "/nonexistent/paperwren_signal_slot_";
  std::vector<fs::path> taken;
  for (size_t i = 0; i <= SESSION_SIGNAL_SLOTS; ++i) {
    const fs::path dir = base.string() + std::to_string(i);
    if (!register_for_signals(dir)) break;
    taken.push_back(dir);
  }
  ASSERT_FALSE(taken.empty());
  EXPECT_LE(taken.size(), SESSION_SIGNAL_SLOTS);
  const fs::path extra = base.string() + "extra";
  EXPECT_FALSE(register_for_signals(extra));

  unregister_for_signals(taken.back());
  taken.pop_back();
  EXPECT_TRUE(register_for_signals(extra));
  unregister_for_signals(extra);
  for (const auto& dir : taken) unregister_for_signals(dir);

  EXPECT_FALSE(register_for_signals("/" + std::string(8192, 'x'))) << "longer than a slot holds";
}

}  // namespace
}  // namespace paperwren::testing
