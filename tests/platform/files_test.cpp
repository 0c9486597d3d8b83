/*
 * Tests copy_file_with_metadata. The target must end with the source's bytes, modification time
 * and permission bits, whether or not a target already exists. Copying a file onto itself, by its
 * own path or through a hard link, must throw FileError and leave the content intact. A missing
 * source, a directory as the source or a missing target folder also throws FileError, and no
 * target is created.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using testing::read_bytes;

void write_bytes(const fs::path& path, const std::string& bytes) {
  // Truncating means a rewrite never keeps the tail of earlier, longer content.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

mode_t permission_bits(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission, setuid, setgid and sticky bits, so file type bits in st_mode
  // stay out of the comparison.
  return st.st_mode & 07777;
}

// Content larger than one block of the fallback copy, so that several rounds are needed.
std::string patterned(size_t size) {
  std::string bytes(size, '\0');
  // A pattern that depends on the index makes a block written at the wrong offset or repeated
  // differ from the source, which all-zero content would not.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

TEST(CopyFileWithMetadata, CopiesContentTimeAndPermissionsOverAnyTarget) {
  const struct {
    const char* name;
    size_t size;
    const char* existing_target;  // nullptr: no target yet
    mode_t mode;
  } cases[] = {
      {"empty file, new target", 0, nullptr, 0640},
      {"small file over a longer target", 5, "an older and much longer snapshot", 0600},
      {"several megabytes, new target", 3 * 1048576 + 17, nullptr, 0644},
      {"several megabytes over a short target", 3 * 1048576 + 17, "x", 0400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path from = dir / "document.pdf";
    const fs::path to = dir / "undo_001.pdf";
    write_bytes(from, patterned(c.size));
    if (c.existing_target) write_bytes(to, c.existing_target);
    ::chmod(from.c_str(), c.mode);
    // Setting the time 49 hours back separates it clearly from now, so a copy that only gets a
    // fresh timestamp fails the check.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(49);
    fs::last_write_time(from, old_time);

    copy_file_with_metadata(from, to);

    EXPECT_EQ(read_bytes(to), read_bytes(from));
    EXPECT_EQ(fs::last_write_time(to), old_time);
    EXPECT_EQ(permission_bits(to), c.mode);
  }
}

TEST(CopyFileWithMetadata, RefusesToCopyAFileOntoItselfAndKeepsIt) {
  testing::TempDir dir;
  const fs::path file = dir / "document.pdf";
  write_bytes(file, "%PDF-1.7 content that must survive");
  fs::create_hard_link(file, dir / "same.pdf");
  // Both paths name the same file, so the refusal must look at which file a path names, not at the
  // path text.
  for (const fs::path& target : {file, dir / "same.pdf"}) {
    EXPECT_THROW(copy_file_with_metadata(file, target), FileError);
    EXPECT_EQ(read_bytes(file), "%PDF-1.7 content that must survive");
  }
}

TEST(CopyFileWithMetadata, MissingSourceOrFolderIsAFileError) {
  testing::TempDir dir;
  write_bytes(dir / "a.pdf", "a");
  EXPECT_THROW(copy_file_with_metadata(dir / "missing.pdf", dir / "b.pdf"), FileError);
  EXPECT_THROW(copy_file_with_metadata(dir.path(), dir / "b.pdf"), FileError);
  EXPECT_THROW(copy_file_with_metadata(dir / "a.pdf", dir / "no" / "b.pdf"), FileError);
  EXPECT_FALSE(fs::exists(dir / "b.pdf"));
}

}  // namespace
}  // namespace paperwren
