#include "app/model/edit_session.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"
#include "platform/files.hpp"

namespace paperwren::fuzz {

namespace {

// Open measures pages for fitting through page_display; a few pages reach every code path.
constexpr int PAGES_MEASURED = 3;

}  // namespace

int fuzz_open_pipeline(const uint8_t* data, size_t size) {
  const auto session_dir = scratch_dir() / "open_session";
  guarded([&] {
    std::filesystem::create_directories(session_dir);
    const auto path = write_input(data, size).string();
    EditSession session(session_dir.string());
    const int pages = session.open(path);
    for (int i = 0; i < pages && i < PAGES_MEASURED; ++i) session.page_display(i);
  });
  // Work copies would pile up over a fuzzing run.
  remove_tree_best_effort(session_dir);
  return 0;
}

}  // namespace paperwren::fuzz
