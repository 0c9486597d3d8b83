// Replays every file of each fuzz target's corpus (seeds and the inputs that once crashed)
// through the target's entry, so that CI keeps every finding fixed without fuzzing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/targets.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren::fuzz {
namespace {

namespace fs = std::filesystem;

class CorpusReplayTest : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(CorpusReplayTest, EveryCorpusFileRunsCleanly) {
  const fs::path dir = fs::path(PAPERWREN_FUZZ_CORPUS_DIR) / GetParam().name;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  const auto files = paperwren::testing::list_dir(dir);
  ASSERT_FALSE(files.empty()) << "no corpus in " << dir;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = paperwren::testing::read_bytes(file);
    EXPECT_EQ(GetParam().run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplayTest, ::testing::ValuesIn(FUZZ_TARGETS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paperwren::fuzz
