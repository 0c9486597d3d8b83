/*
 * Checks UndoHistory, which copies a work file into a session directory as a snapshot before each
 * edit and renames snapshots back over it on undo and redo. The fixture writes "state n" into the
 * work copy so each test can read which state is current. It compares the files in the directory
 * with the paths held by both stacks to show that no snapshot is left behind or lost. The tests
 * cover snapshot names, the thirty-edit limit, a new edit emptying redo, failed checkpoints and
 * restores, clearing, stray files, and writes that run out of room part-way.
 */
#include "app/model/undo_history.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "platform/files.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

class UndoHistoryTest : public ::testing::Test {
 protected:
  testing::TempDir session;
  std::string work = (session / "document_0011223344556677.pdf").string();
  // Declared after session, so the directory exists when the history is given its path.
  UndoHistory history{session.path().string()};

  void set_state(int n) { testing::write_bytes(work, "state " + std::to_string(n)); }
  std::string state() { return testing::read_bytes(work); }

  // Edit number n: snapshot, then change the work copy.
  void edit(int n) {
    // The checkpoint comes first so the snapshot holds state n − 1; undoing "Edit n" therefore
    // brings back state n − 1.
    history.checkpoint(work, "Edit " + std::to_string(n));
    set_state(n);
  }

  // The files of the session directory other than the work copy.
  std::vector<std::string> snapshot_files() {
    std::vector<std::string> out;
    for (const auto& p : testing::list_dir(session.path())) {
      if (p.string() != work) out.push_back(p.string());
    }
    return out;
  }

  std::vector<std::string> held_files() {
    std::vector<std::string> out;
    for (const auto* stack : {&history.undo_stack(), &history.redo_stack()}) {
      for (const auto& e : *stack) out.push_back(e.path);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  void SetUp() override { set_state(0); }
};

TEST_F(UndoHistoryTest, SnapshotNamesFollowTheirHistory) {
  edit(1);
  ASSERT_EQ(history.undo_stack().size(), 1u);
  const auto name = fs::path(history.undo_stack()[0].path).filename().string();
  EXPECT_TRUE(
      std::regex_match(name, std::regex("undo_\\d{3,}_" + std::to_string(::getpid()) + "\\.pdf")))
      << name;
  ASSERT_EQ(history.undo(work), "Edit 1");
  const auto redo_name = fs::path(history.redo_stack()[0].path).filename().string();
  EXPECT_TRUE(redo_name.starts_with("redo_")) << redo_name;
}

// Thirty-one edits drop the oldest snapshot, the one holding state 0. Thirty undos therefore stop
// at state 1, and the dropped snapshot's file must be gone from the directory.
TEST_F(UndoHistoryTest, KeepsTheNewestThirtyEdits) {
  for (int n = 1; n <= 31; ++n) edit(n);
  EXPECT_EQ(history.undo_stack().size(), 30u);
  for (int n = 31; n >= 2; --n) {
    EXPECT_EQ(history.undo(work), "Edit " + std::to_string(n));
    EXPECT_EQ(state(), "state " + std::to_string(n - 1));
  }
  EXPECT_EQ(history.undo(work), std::nullopt);
  EXPECT_EQ(state(), "state 1");
  EXPECT_EQ(snapshot_files(), held_files());
}

// Forty edits keep only edits 11 to 40, so thirty undos reach state 10 and thirty redos come back
// to state 40.
TEST_F(UndoHistoryTest, ThirtyUndosAndRedosReturnToTheLastState) {
  for (int n = 1; n <= 40; ++n) edit(n);
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(history.undo(work));
  EXPECT_EQ(state(), "state 10");
  for (int n = 11; n <= 40; ++n) {
    EXPECT_EQ(history.redo(work), "Edit " + std::to_string(n));
    EXPECT_EQ(state(), "state " + std::to_string(n));
  }
  EXPECT_EQ(history.redo(work), std::nullopt);
  EXPECT_EQ(history.undo_stack().size() + history.redo_stack().size(), 30u);
  EXPECT_EQ(snapshot_files(), held_files());
}

TEST_F(UndoHistoryTest, EditAfterUndoEmptiesRedoAndDeletesItsFiles) {
  for (int n = 1; n <= 3; ++n) edit(n);
  history.undo(work);
  history.undo(work);
  ASSERT_EQ(history.redo_stack().size(), 2u);
  const auto redo_files = held_files();
  // Edit 4 snapshots state 1, the state left by the two undos, so one undo returns there even
  // though the redo entries are gone.
  edit(4);
  EXPECT_TRUE(history.redo_stack().empty());
  EXPECT_EQ(history.redo(work), std::nullopt);
  EXPECT_EQ(snapshot_files(), held_files());
  EXPECT_EQ(state(), "state 4");
  ASSERT_TRUE(history.undo(work));
  EXPECT_EQ(state(), "state 1");
}

TEST_F(UndoHistoryTest, FailedCheckpointKeepsBothHistories) {
  edit(1);
  edit(2);
  history.undo(work);
  fs::remove(work);
  // With the work copy gone, no snapshot can be taken; the checkpoint returns without throwing and
  // leaves both stacks as they were.
  history.checkpoint(work, "Lost");
  EXPECT_EQ(history.undo_stack().size(), 1u);
  EXPECT_EQ(history.redo_stack().size(), 1u);
  EXPECT_EQ(snapshot_files(), held_files());
}

TEST_F(UndoHistoryTest, FailedRestoreChangesNothing) {
  edit(1);
  edit(2);
  // The snapshot to restore has gone: the rename fails.
  fs::remove(history.undo_stack().back().path);
  const auto undo_before = history.undo_stack().size();
  EXPECT_ANY_THROW(history.undo(work));
  EXPECT_EQ(history.undo_stack().size(), undo_before);
  EXPECT_TRUE(history.redo_stack().empty());
  EXPECT_EQ(state(), "state 2");
  // The deleted snapshot's path is still held by the stack, so the directory has one file fewer
  // than the stacks name.
  EXPECT_EQ(snapshot_files().size(), held_files().size() - 1);
}

TEST_F(UndoHistoryTest, ClearDeletesEverySnapshot) {
  for (int n = 1; n <= 5; ++n) edit(n);
  history.undo(work);
  history.undo(work);
  history.clear();
  EXPECT_TRUE(history.undo_stack().empty());
  EXPECT_TRUE(history.redo_stack().empty());
  EXPECT_TRUE(snapshot_files().empty());
}

TEST_F(UndoHistoryTest, NeverOverwritesAFileInTheWay) {
  // A stray file with the name the next snapshot would take is skipped, not overwritten.
  const auto stray = session / ("undo_000_" + std::to_string(::getpid()) + ".pdf");
  testing::write_bytes(stray, "not mine");
  // The history must pick another path for its first snapshot and leave the stray's bytes
  // untouched.
  edit(1);
  EXPECT_EQ(testing::read_bytes(stray), "not mine");
  EXPECT_NE(history.undo_stack()[0].path, stray.string());
}

// Undo and redo each copy the work copy before the restoring rename. A write cut off part-way
// there (a full disk, a file size limit) leaves the session exactly as it was.
TEST_F(UndoHistoryTest, WriteFailingPartWayChangesNothing) {
  const std::string big(256 * 1024, 'x');
  history.checkpoint(work, "Edit 1");
  testing::write_bytes(work, "first " + big);
  history.checkpoint(work, "Edit 2");
  testing::write_bytes(work, "second " + big);
  history.undo(work);
  // Undo puts back "first ...", redo would put back "second ...".
  for (const bool undo : {true, false}) {
    SCOPED_TRACE(undo ? "undo" : "redo");
    std::map<fs::path, std::string> before;
    for (const auto& file : testing::list_dir(session.path())) {
      before[file] = testing::read_bytes(file);
    }
    // The restore runs in a child process whose file size is limited to half of big, so copying
    // the work copy fails part-way. The child exits with 0 only if undo or redo threw. Comparing
    // every file before and after shows that the disk is unchanged.
    const auto result = testing::run_in_child(
        [&] {
          try {
            undo ? history.undo(work) : history.redo(work);
          } catch (const std::exception&) {
            return 0;
          }
          return 1;
        },
        {.timeout = std::chrono::seconds(30), .file_size = big.size() / 2});
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_code, 0) << "the restore did not report the failed write";
    std::map<fs::path, std::string> after;
    for (const auto& file : testing::list_dir(session.path())) {
      after[file] = testing::read_bytes(file);
    }
    EXPECT_TRUE(after == before);
  }
}

}  // namespace
}  // namespace paperwren
