/*
 * Turns a raster image into zlib-compressed, PNG-predicted rows for a PDF image stream.
 * deflate_png_rows filters each row against the row above it, using an all-zero row above the
 * first. It uses either a fixed filter or, in adaptive mode, whichever of Sub, Up and Paeth gives
 * the smallest signed_sum. Filtered rows collect in a batch buffer that one Deflater compresses
 * into a growing string, ending with Z_FINISH.
 */
#include "platform/flate_image.hpp"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace paperwren {

namespace {

// The filter types of a PNG row, as written in its first byte.
enum class PngFilter : uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// Uses PNG's Paeth predictor, which picks whichever of left (a), above (b) or upper-left (c) lies
// closest to a + b − c, with ties going to a, then b. For example, a=10, b=20, c=15 give p=15 and
// distances 5, 5 and 0, so c=15 is chosen.
uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Filters one row into out[1..n]; out[0] receives the filter type.
void filter_row(PngFilter type, const uint8_t* row, const uint8_t* prev, size_t n, int bpp,
                uint8_t* out) {
  out[0] = static_cast<uint8_t>(type);
  uint8_t* dst = out + 1;
  switch (type) {
    case PngFilter::up:
      for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(row[i] - prev[i]);
      break;
    case PngFilter::sub:
      for (size_t i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>(row[i] - (i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0));
      break;
    case PngFilter::paeth:
      for (size_t i = 0; i < n; ++i) {
        const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0;
        const int c = i >= static_cast<size_t>(bpp) ? prev[i - bpp] : 0;
        dst[i] = static_cast<uint8_t>(row[i] - paeth(a, prev[i], c));
      }
      break;
    default:
      std::memcpy(dst, row, n);
  }
}

// The usual heuristic: the filter whose output, read as signed bytes, has the smallest sum.
uint64_t signed_sum(const uint8_t* data, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i)
    sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(data[i])));
  return sum;
}

class Deflater {
 public:
  explicit Deflater(int level) {
    if (deflateInit(&z_, level) != Z_OK)
      throw std::runtime_error("The image could not be compressed.");
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Grows the output whenever deflate has filled it, starting at 64 KiB and then doubling, and
  // loops until all input is consumed. With Z_FINISH it loops until Z_STREAM_END. Z_BUF_ERROR only
  // means no progress was possible in the space given, so another round with more space follows.
  void feed(const uint8_t* data, size_t n, int flush) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(n);
    for (;;) {
      if (used_ == out_.size()) out_.resize(out_.empty() ? 1 << 16 : out_.size() * 2);
      z_.next_out = reinterpret_cast<Bytef*>(out_.data() + used_);
      z_.avail_out = static_cast<uInt>(out_.size() - used_);
      const int rc = deflate(&z_, flush);
      // Recomputes the used length from the space deflate left unwritten, so growing the buffer on
      // the next round keeps everything already written.
      used_ = out_.size() - z_.avail_out;
      if (rc == Z_STREAM_END) return;
      if (rc != Z_OK && rc != Z_BUF_ERROR)
        throw std::runtime_error("The image could not be compressed.");
      if (flush == Z_NO_FLUSH && z_.avail_in == 0) return;
    }
  }

  std::string take() {
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  z_stream z_{};
  std::string out_;
  size_t used_ = 0;
};

}  // namespace

std::string deflate_png_rows(const RasterImage& image, int level, RowFilter filter) {
  const size_t n = image.stride();
  const int bpp = image.channels();
  const std::vector<uint8_t> zero_row(n, 0);
  // Rows are compressed in batches so that zlib sees long runs of input per call.
  constexpr int BATCH = 32;
  // Each batch slot holds one filter byte plus one stride of pixel bytes; up to 32 rows fill it
  // before a feed.
  std::vector<uint8_t> batch((n + 1) * BATCH);
  // Only adaptive mode needs three scratch slots. It filters the row all three ways and copies the
  // winner, and ties keep the earlier of Sub, Up and Paeth.
  std::vector<uint8_t> trial(filter == RowFilter::adaptive ? (n + 1) * 3 : 0);
  Deflater deflater(level);
  int in_batch = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uint8_t* row = image.row(y);
    const uint8_t* prev = y > 0 ? image.row(y - 1) : zero_row.data();
    uint8_t* out = batch.data() + (n + 1) * in_batch;
    if (filter == RowFilter::up) {
      filter_row(PngFilter::up, row, prev, n, bpp, out);
    } else if (filter == RowFilter::paeth) {
      filter_row(PngFilter::paeth, row, prev, n, bpp, out);
    } else {
      const PngFilter types[3] = {PngFilter::sub, PngFilter::up, PngFilter::paeth};
      uint64_t best_sum = UINT64_MAX;
      int best = 0;
      for (int k = 0; k < 3; ++k) {
        uint8_t* t = trial.data() + (n + 1) * k;
        filter_row(types[k], row, prev, n, bpp, t);
        const uint64_t s = signed_sum(t + 1, n);
        if (s < best_sum) best_sum = s, best = k;
      }
      std::memcpy(out, trial.data() + (n + 1) * best, n + 1);
    }
    if (++in_batch == BATCH) {
      deflater.feed(batch.data(), batch.size(), Z_NO_FLUSH);
      in_batch = 0;
    }
  }
  // Feeds the last, partial batch with Z_FINISH; it is empty when the height is a multiple of 32,
  // and the call still ends the stream for an image with no rows.
  deflater.feed(batch.data(), (n + 1) * in_batch, Z_FINISH);
  return deflater.take();
}

}  // namespace paperwren
