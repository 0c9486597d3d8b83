#include <map>
#include <string>

#include "backend/pdf_backend.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/targets.hpp"

namespace paperwren::fuzz {

namespace {

// Values for every field the form names, and for one it does not: check boxes get an on or off
// state, other fields text taken from the input.
std::map<std::string, std::string> values_for(const PDFBackend& backend, TailBytes& tail) {
  std::map<std::string, std::string> values;
  for (const auto& field : backend.form_fields()) {
    if (field.type == "/Btn") {
      values[field.name] = tail.pick(2) ? "/Yes" : "/Off";
    } else {
      values[field.name] = tail.text(40);
    }
  }
  values["no such field"] = "x";
  return values;
}

}  // namespace

int fuzz_form_fields(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    input.backend().form_fields();
  });
}

int fuzz_form_widgets(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    PDFBackend& backend = input.backend();
    backend.form_widgets();
    const int pages = backend.page_count();
    // One page, and one beyond the last.
    TailBytes tail(data, size);
    guarded([&] { backend.form_widgets(static_cast<int>(tail.pick(pages + 1))); });
  });
}

int fuzz_update_fields(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    PDFBackend& backend = input.backend();
    TailBytes tail(data, size);
    backend.update_fields(values_for(backend, tail));
    // The rewritten file must read back.
    backend.form_fields();
  });
}

int fuzz_fill_and_flatten_fields(const uint8_t* data, size_t size) {
  return guarded([&] {
    OpenedInput input(write_input(data, size));
    PDFBackend& backend = input.backend();
    TailBytes tail(data, size);
    backend.fill_and_flatten_fields(values_for(backend, tail));
    backend.form_widgets();
  });
}

}  // namespace paperwren::fuzz
