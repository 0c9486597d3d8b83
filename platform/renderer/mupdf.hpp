#pragma once

// The renderer's inside: the one header that includes MuPDF, for the files of this folder only.
//
// MuPDF reports errors with setjmp/longjmp, so every function that holds an fz_try block is plain
// C-style code: raw handles in, a result out, no C++ object with a destructor alive inside the
// block. On failure it copies a sentence for the user into a Failure and returns a null or false
// result; the C++ side (which owns every handle through handles.hpp) throws that sentence as
// RenderError. Functions that may raise with fz_throw say so and are called only inside fz_try.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstddef>

namespace paperwren::renderer {

inline constexpr std::size_t MESSAGE_SIZE = 512;

// The sentence to show for a failed call.
struct Failure {
  char message[MESSAGE_SIZE];
};

inline constexpr const char* TOO_SLOW = "The page takes too long to render.";
inline constexpr const char* TOO_MUCH =
    "The page holds more content than Paperwren can safely display.";
inline constexpr const char* TREE_DAMAGED = "The PDF's page tree is damaged.";
inline constexpr const char* PASSWORD = "The PDF is protected by a password and cannot be opened.";
inline constexpr const char* NO_AREA = "The page has no area to render.";
inline constexpr const char* DAMAGED = "The PDF is damaged and cannot be repaired.";
inline constexpr const char* CANNOT_DISPLAY = "The page cannot be displayed.";
inline constexpr const char* BAD_IMAGE = "The image cannot be read.";
inline constexpr const char* IMAGE_CONTENT =
    "The page's content is encoded as an image, which Paperwren does not display.";

// Keeps the caught error for the user: a sentence above that this folder threw through the
// library as it is, anything the library says (which may hold a path or its internals) replaced
// by `sentence`, the library's text going to standard error only. Called inside fz_catch.
void remember(fz_context* ctx, Failure* failure, const char* sentence);

// Copies `sentence` into `failure`.
void set_failure(Failure* failure, const char* sentence);

}  // namespace paperwren::renderer
