#pragma once

#include <cstddef>
#include <cstdint>

// Entry points of the fuzz targets. Each takes arbitrary bytes as a PDF file, runs one path of the
// program over it with the program's own limits, and returns 0. A typed error is a correct
// result; only crashes, hangs, leaks and sanitizer reports are findings. The libFuzzer programs
// wrap these, and the test suite replays the seed corpus through them.
// The edit targets open the input through an EditSession, as the window does (candidate check,
// work copy, open, limits), edit its work copy, and take their coordinates, text and choices from
// the input's last bytes (TailBytes).
//
// A new path gets a function here, a name in fuzz/CMakeLists.txt and FUZZ_TARGETS, and a corpus
// folder.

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
// The form as read, the form's widgets on all pages and on one.
int fuzz_form_fields(const uint8_t* data, size_t size);
int fuzz_form_widgets(const uint8_t* data, size_t size);
// Values for every field named in the form, set or painted and flattened.
int fuzz_update_fields(const uint8_t* data, size_t size);
int fuzz_fill_and_flatten_fields(const uint8_t* data, size_t size);
// Every page mark on its own, then all of them as one batch.
int fuzz_marks(const uint8_t* data, size_t size);
// rotate, then delete_page.
int fuzz_page_operations(const uint8_t* data, size_t size);
// secure_redact_raster at a resolution within the fuzzer's pixel budget, then the check.
int fuzz_secure_redaction(const uint8_t* data, size_t size);
int fuzz_sanitize(const uint8_t* data, size_t size);
int fuzz_encrypt_copy(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;
  int (*run)(const uint8_t*, size_t);
};

inline constexpr FuzzTarget FUZZ_TARGETS[] = {
    {"open_pipeline", fuzz_open_pipeline},
    {"render", fuzz_render},
    {"page_text", fuzz_page_text},
    {"render_content", fuzz_render_content},
    {"save_roundtrip", fuzz_save_roundtrip},
    {"form_fields", fuzz_form_fields},
    {"form_widgets", fuzz_form_widgets},
    {"update_fields", fuzz_update_fields},
    {"fill_and_flatten_fields", fuzz_fill_and_flatten_fields},
    {"marks", fuzz_marks},
    {"page_operations", fuzz_page_operations},
    {"secure_redaction", fuzz_secure_redaction},
    {"sanitize", fuzz_sanitize},
    {"encrypt_copy", fuzz_encrypt_copy},
};

}  // namespace paperwren::fuzz
