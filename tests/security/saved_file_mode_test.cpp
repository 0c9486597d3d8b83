/*
 * Checks that atomic_export copies the work file's bytes over a target while giving the target the
 * mode a user expects. An existing target keeps its own permission bits, and a new target gets
 * 0666 minus the process umask, never the owner-only 0600 of the work copy. ScopedUmask sets the
 * umask for one case and restores it, and mode_of reads back the permission bits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/files.hpp"
#include "security/app_security.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

// Sets the process's umask for the lifetime of the object.
class ScopedUmask {
 public:
  // ::umask returns the previous mask, which the destructor restores. The umask is process-wide,
  // so it applies to every thread while set.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Only the nine permission bits are compared. File type, set-id and sticky bits are masked out.
  return st.st_mode & 0777;
}

struct SavedModeCase {
  const char* name;
  std::optional<mode_t> existing;  // none: the target is new
  mode_t umask;
  mode_t saved;
};

class SavedModeTest : public ::testing::TestWithParam<SavedModeCase> {
 protected:
  testing::TempDir dir;
};

// The work copy is owner-only; the saved file must not inherit that.
TEST_P(SavedModeTest, SavedFileKeepsTheUsersMode) {
  const auto& c = GetParam();
  auto source = dir / "work.pdf";
  testing::write_bytes(source, "%PDF-new");
  ::chmod(source.c_str(), 0600);
  auto target = dir / "saved.pdf";
  if (c.existing) {
    testing::write_bytes(target, "%PDF-old");
    ::chmod(target.c_str(), *c.existing);
  }
  ScopedUmask mask(c.umask);
  atomic_export(source.string(), target.string());
  EXPECT_EQ(mode_of(target), c.saved);
  // The source still exists with its own 0600 mode.
  EXPECT_EQ(mode_of(source), 0600u);
  EXPECT_EQ(testing::read_bytes(target), "%PDF-new");
}

// over_0644 with umask 077 still gives 0644, because an existing file's mode wins over the umask.
// A new file under umask 027 gets 0666 & ~027 = 0640.
INSTANTIATE_TEST_SUITE_P(Modes, SavedModeTest,
                         ::testing::Values(SavedModeCase{"over_0644", 0644, 077, 0644},
                                           SavedModeCase{"over_0640", 0640, 022, 0640},
                                           SavedModeCase{"over_0600", 0600, 022, 0600},
                                           SavedModeCase{"new_umask_022", std::nullopt, 022, 0644},
                                           SavedModeCase{"new_umask_027", std::nullopt, 027, 0640}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace paperwren
