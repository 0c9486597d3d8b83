#include <qpdf/QPDF.hh>

#include "app/model/edit_session.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"
#include "platform/files.hpp"
#include "security/app_security.hpp"

namespace paperwren::fuzz {

int fuzz_save_roundtrip(const uint8_t* data, size_t size) {
  const auto session = scratch_dir() / "session";
  const auto saved = scratch_dir() / "saved" / "document.pdf";
  guarded([&] {
    fs::create_directories(session);
    const auto source = write_input(data, size).string();
    EditSession edit(session.string());
    edit.open(source);
    // Every edit clones the document and rewrites the work copy whole.
    edit.apply("Edit", [&] {
      auto pdf = edit.backend().load();
      edit.backend()._atomic_writer(*pdf);
      return PageChange::document();
    });
    edit.save_to(saved.string());
  });
  // Work copies would pile up over a fuzzing run.
  remove_tree_best_effort(session);
  return 0;
}

}  // namespace paperwren::fuzz
