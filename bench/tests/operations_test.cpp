/*
 * Drives run_operation_command in-process, catching its output and errors in string streams.
 * Status 0 means success, 2 means misuse (an unknown operation or bad arguments) and 1 means an
 * operation that ran and failed. Other tests check that snapshot keeps the modification time, that
 * each edit changes the file it is given and still leaves a renderable document with the right
 * page count, and that an encrypted copy cannot be rendered.
 */
#include "bench/operations.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/files.hpp"
#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren::bench {
namespace {

using namespace paperwren::testing;

struct CommandResult {
  int status;
  std::string out, err;
};

// Runs one command as main would, but returns the status together with everything written to each
// stream.
CommandResult run(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = run_operation_command(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(OperationCommand, RunsTheNamedOperationAndReportsMisuseAndFailure) {
  TempDir dir;
  const std::string doc = dir / "doc.pdf";
  write_pdf(doc, {text_page("A", {0, 0, 400, 200}), text_page("B"), text_page("C")});
  const std::string missing = dir / "missing.pdf";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--list"}, 0, "thumbnails\n", ""},
      {{}, 2, "", "usage: paperwren_op OPERATION FILE"},
      {{"frobnicate", doc}, 2, "", "no operation named \"frobnicate\" is built"},
      {{"render", doc}, 2, "", "usage: paperwren_op render FILE PAGE [SCALE]"},
      {{"render", doc, "first"}, 2, "", "Not a valid page index: first"},
      {{"render", doc, "0", "0.5"}, 0, "page 0 200x100", ""},
      {{"render", doc, "7"}, 1, "", "paperwren_op render:"},
      {{"open", doc}, 0, "pages 3, first page 460x230", ""},
      {{"open", missing}, 1, "", "The selected file does not exist."},
      {{"thumbnails", doc, "auto"}, 0, "3 thumbnails", ""},
      {{"thumbnails", doc, "many"}, 2, "", "Not a valid thread count: many"},
      {{"thumbnails", doc, "1", "2"}, 2, "", "usage: paperwren_op thumbnails FILE [THREADS|auto]"},
      {{"limits", doc}, 0, "within limits", ""},
      {{"text-box", doc, "0", "10", "10", "0"}, 2, "", "A text box has at least one line."},
      {{"redact", doc, "0", "1", "2", "3"}, 2, "", "usage: paperwren_op redact FILE PAGE X1 Y1"},
      {{"rotate", doc, "9", "90"}, 1, "", "paperwren_op rotate:"},
      {{"encrypt", doc, dir / "p.pdf", ""}, 1, "", "A password is required."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

TEST(OperationCommand, SnapshotCopiesContentAndModificationTime) {
  TempDir dir;
  const fs::path doc = dir / "doc.pdf";
  write_pdf(doc, {text_page("A")});
  // Moving the time 30 hours into the past means that a copy stamped with the current time would
  // fail the final check.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(30);
  fs::last_write_time(doc, old_time);
  const fs::path copy = dir / "undo_001_1.pdf";
  EXPECT_EQ(run({"snapshot", doc, copy}).status, 0);
  EXPECT_EQ(read_bytes(copy), read_bytes(doc));
  EXPECT_EQ(fs::last_write_time(copy), old_time);
}

// Each edit runs through the engine on the file it is given and leaves a document the
// renderer reads with the expected pages.
TEST(OperationCommand, EditsChangeTheFileTheyAreGiven) {
  TempDir dir;
  const std::string original = dir / "original.pdf";
  write_pdf(original, {text_page("A"), text_page("Secret B"), text_page("C")});
  const struct {
    std::vector<std::string> args;
    int pages;
  } cases[] = {
      {{"add-text", "1", "72", "72", "Approved"}, 3},
      {{"text-box", "1", "72", "72", "10"}, 3},
      {{"rotate", "1", "90"}, 3},
      {{"delete", "1"}, 2},
      {{"redact", "1", "0", "0", "612", "792"}, 3},
      {{"sanitize"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const std::string work = dir / "work.pdf";
    fs::copy_file(original, work, fs::copy_options::overwrite_existing);
    // Puts the work file right after the operation's name, followed by the case's remaining
    // arguments, matching the OPERATION FILE [ARGS...] layout.
    std::vector<std::string> args{c.args[0], work};
    args.insert(args.end(), c.args.begin() + 1, c.args.end());
    const CommandResult r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read_bytes(work), read_bytes(original));
    EXPECT_EQ(run({"limits", work}).status, 0);
    // The last page index (pages − 1) must render and index `pages` must fail, which pins the
    // exact page count. After delete, for example, index 1 renders and index 2 fails.
    EXPECT_NE(run({"render", work, std::to_string(c.pages - 1), "0.1"}).out.find("page"),
              std::string::npos);
    EXPECT_EQ(run({"render", work, std::to_string(c.pages), "0.1"}).status, 1);
  }
  const std::string protected_copy = dir / "protected.pdf";
  EXPECT_EQ(run({"encrypt", original, protected_copy, "secret"}).status, 0);
  // The copy is encrypted with a password and render supplies none, so rendering it fails with
  // status 1.
  EXPECT_EQ(run({"render", protected_copy, "0"}).status, 1);
}

}  // namespace
}  // namespace paperwren::bench
