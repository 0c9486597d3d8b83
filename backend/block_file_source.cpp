/*
 * Serves the object library's reads from one 64 KiB block of the file, read with pread at the
 * current position. Seeking, telling, rewinding and stepping back only change pos_. The block is
 * read again only when pos_ leaves the bytes it holds. Both read and findAndSkipNextEOL fetch
 * bytes through fill, which always starts a new block exactly at pos_. Failures throw
 * std::system_error with errno and the file's name.
 */
#include "backend/block_file_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace paperwren {

namespace {

constexpr size_t BLOCK_BYTES = 64 * 1024;

// Takes errno as it is when called, so each caller must leave the error there first, as the fstat
// path and the seek range check do.
[[noreturn]] void fail(const std::string& what, const std::string& name) {
  throw std::system_error(errno, std::generic_category(), what + " " + name);
}

}  // namespace

BlockFileSource::BlockFileSource(const std::string& path) : name_(path), block_(BLOCK_BYTES) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail("cannot open", name_);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // close may overwrite errno, so the fstat error is saved and put back before it is reported.
    const int error = errno;
    ::close(fd_);
    errno = error;
    fail("cannot read the size of", name_);
  }
  size_ = st.st_size;
}

BlockFileSource::~BlockFileSource() { ::close(fd_); }

void BlockFileSource::seek(qpdf_offset_t offset, int whence) {
  qpdf_offset_t base = 0;
  if (whence == SEEK_CUR) base = pos_;
  if (whence == SEEK_END) base = size_;
  // A negative offset must not take the position below 0, and a positive one must not overflow:
  // base 10 with offset -11 fails. Positions past size_ are allowed, and reads there return
  // nothing.
  if (offset < 0 ? base < -offset : base > INT64_MAX - offset) {
    errno = EINVAL;
    fail("cannot seek in", name_);
  }
  pos_ = base + offset;
}

// The byte is still in the block, so moving back one is enough; at 0 nothing moves.
void BlockFileSource::unreadCh(char) {
  if (pos_ > 0) --pos_;
}

bool BlockFileSource::fill() {
  if (pos_ >= size_) return false;
  // A position inside the cached block needs no system call.
  if (pos_ >= block_start_ && pos_ < block_start_ + static_cast<qpdf_offset_t>(block_len_)) {
    return true;
  }
  ssize_t got;
  do {
    got = ::pread(fd_, block_.data(), block_.size(), pos_);
  } while (got < 0 && errno == EINTR);
  if (got < 0) fail("cannot read", name_);
  // The new block starts at pos_, so the next copy begins at its first byte; near the end
  // block_len_ is short, and 0 bytes (a file that shrank) ends the read.
  block_start_ = pos_;
  block_len_ = static_cast<size_t>(got);
  return got > 0;
}

size_t BlockFileSource::read(char* buffer, size_t length) {
  // As the library's source: a read at or past the end leaves the position at the end.
  if (pos_ > size_) pos_ = size_;
  // Records where this read began.
  last_offset = pos_;
  size_t done = 0;
  while (done < length && fill()) {
    const size_t at = static_cast<size_t>(pos_ - block_start_);
    // Each pass copies at most the rest of the block. Reading 100000 bytes from 0 copies 65536,
    // then refills at 65536 for the remaining 34464.
    const size_t n = std::min(length - done, block_len_ - at);
    std::memcpy(buffer + done, block_.data() + at, n);
    done += n;
    pos_ += static_cast<qpdf_offset_t>(n);
  }
  return done;
}

qpdf_offset_t BlockFileSource::findAndSkipNextEOL() {
  // As the library's file source: the offset of the next end-of-line character, the position
  // left past the run of end-of-line characters that starts there (or at the end of the file).
  if (pos_ > size_) pos_ = size_;
  while (fill()) {
    const size_t at = static_cast<size_t>(pos_ - block_start_);
    const char* begin = block_.data() + at;
    const char* end = block_.data() + block_len_;
    const char* eol = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
    pos_ += eol - begin;
    // No end-of-line in the rest of this block: pos_ is now at its end, and the loop reads the
    // next block.
    if (eol == end) continue;
    const qpdf_offset_t result = pos_;
    // The run of CR and LF may cross into the next block. For "a\r\n\nb" from 0 the result is 1
    // and pos_ ends at 4.
    while (fill()) {
      const char c = block_[static_cast<size_t>(pos_ - block_start_)];
      if (c != '\r' && c != '\n') break;
      ++pos_;
    }
    last_offset = pos_;
    return result;
  }
  last_offset = pos_;
  return pos_;
}

}  // namespace paperwren
