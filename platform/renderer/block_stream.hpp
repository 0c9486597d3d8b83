#pragma once

#include "platform/renderer/mupdf.hpp"

namespace paperwren::renderer {

// The file at `path` as a stream that reads it a block at a time and seeks within the block it
// holds without a system call. MuPDF's own file stream seeks its stdio stream for every object it
// loads, which costs two or three system calls each. May raise: call inside fz_try.
fz_stream* open_block_stream(fz_context* ctx, const char* path);

}  // namespace paperwren::renderer
