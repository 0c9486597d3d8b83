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
      {{"thumbnails", doc, "0.18", "auto"}, 0, "3 thumbnails", ""},
      {{"thumbnails", doc, "0.18", "many"}, 2, "", "Not a valid thread count: many"},
      {{"limits", doc}, 0, "within limits", ""},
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
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(30);
  fs::last_write_time(doc, old_time);
  const fs::path copy = dir / "undo_001_1.pdf";
  EXPECT_EQ(run({"snapshot", doc, copy}).status, 0);
  EXPECT_EQ(read_bytes(copy), read_bytes(doc));
  EXPECT_EQ(fs::last_write_time(copy), old_time);
}

}  // namespace
}  // namespace paperwren::bench
