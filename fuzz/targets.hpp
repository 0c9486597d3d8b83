#pragma once

#include <cstddef>
#include <cstdint>

// Entry points of the fuzz targets. Each takes arbitrary bytes as a PDF file, runs one path of the
// program over it with the program's own limits, and returns 0. A typed error is a correct
// result; only crashes, hangs, leaks and sanitizer reports are findings. The libFuzzer programs
// wrap these, and the test suite replays the seed corpus through them.
//
// Paths to join once they exist: form_fields, form_widgets, update_fields,
// fill_and_flatten_fields, the page marks (add_text, add_image, add_rect, add_stroke), secure
// redaction and sanitizing. Each gets a function here, a name in fuzz/CMakeLists.txt and
// kFuzzTargets, and a corpus folder.

namespace paperwren::fuzz {

// validate_pdf_candidate, open, validate_document_limits and page_display, as Open runs them.
int fuzz_open_pipeline(const uint8_t* data, size_t size);
// The renderer at the window's scales (capped so no target allocates a huge bitmap), and the
// engine's render.
int fuzz_render(const uint8_t* data, size_t size);
// The renderer and text extraction over a sound page whose content stream is the input.
int fuzz_render_content(const uint8_t* data, size_t size);
// The renderer's text extraction.
int fuzz_page_text(const uint8_t* data, size_t size);
// The work copy, an engine rewrite through _atomic_writer and the checked atomic export.
int fuzz_save_roundtrip(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

inline constexpr FuzzTarget kFuzzTargets[] = {
    {"open_pipeline", fuzz_open_pipeline},   {"render", fuzz_render},
    {"page_text", fuzz_page_text},           {"render_content", fuzz_render_content},
    {"save_roundtrip", fuzz_save_roundtrip},
};

}  // namespace paperwren::fuzz
