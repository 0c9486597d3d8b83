#include "platform/renderer/block_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace paperwren::renderer {

namespace {

constexpr int64_t BLOCK_BYTES = 64 * 1024;

struct BlockState {
  int fd;
  int64_t size;
  int64_t block_start;
  int64_t block_len;
  unsigned char block[BLOCK_BYTES];
};

// Points the stream at `target` inside the block held, or empties it so that the next read
// fetches the block around `target`.
void place(fz_stream* stm, BlockState* state, int64_t target) {
  if (target >= state->block_start && target < state->block_start + state->block_len) {
    stm->rp = state->block + (target - state->block_start);
    stm->wp = state->block + state->block_len;
    stm->pos = state->block_start + state->block_len;
  } else {
    stm->rp = stm->wp = state->block;
    stm->pos = target;
  }
}

int next_block(fz_context* ctx, fz_stream* stm, size_t) {
  auto* state = static_cast<BlockState*>(stm->state);
  const int64_t at = stm->pos;
  if (at >= state->size) return EOF;
  const int64_t start = at - at % BLOCK_BYTES;
  ssize_t got;
  do {
    got = ::pread(state->fd, state->block, BLOCK_BYTES, start);
  } while (got < 0 && errno == EINTR);
  if (got < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "read error: %s", strerror(errno));
  state->block_start = start;
  state->block_len = got;
  if (at >= start + got) {
    // The file ended early: it is shorter than when it was opened.
    stm->rp = stm->wp = state->block;
    return EOF;
  }
  place(stm, state, at);
  return *stm->rp++;
}

void seek_block(fz_context* ctx, fz_stream* stm, int64_t offset, int whence) {
  auto* state = static_cast<BlockState*>(stm->state);
  // MuPDF turns a seek from the current position into one from the start.
  const int64_t base = whence == SEEK_END ? state->size : 0;
  const int64_t target = base + offset;
  if (target < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the file");
  place(stm, state, target);
}

void drop_block(fz_context* ctx, void* opaque) {
  auto* state = static_cast<BlockState*>(opaque);
  ::close(state->fd);
  fz_free(ctx, state);
}

}  // namespace

fz_stream* open_block_stream(fz_context* ctx, const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot open file: %s", strerror(errno));
  struct stat st {};
  BlockState* state = nullptr;
  fz_var(state);
  fz_try(ctx) {
    if (::fstat(fd, &st) != 0) fz_throw(ctx, FZ_ERROR_GENERIC, "cannot stat file");
    state = static_cast<BlockState*>(fz_malloc(ctx, sizeof(BlockState)));
    state->fd = fd;
    state->size = st.st_size;
    state->block_start = 0;
    state->block_len = 0;
  }
  fz_catch(ctx) {
    ::close(fd);
    fz_rethrow(ctx);
  }
  // Drops the state itself when it fails.
  fz_stream* stm = fz_new_stream(ctx, state, next_block, drop_block);
  stm->seek = seek_block;
  return stm;
}

}  // namespace paperwren::renderer
