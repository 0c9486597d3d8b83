// The window's own costs that users feel while moving the pointer: one motion event of the
// signature tool's ghost for a large imported photo (6000 x 4000 pixels).
#include <benchmark/benchmark.h>

#include "app/model/signature_ghost.hpp"

namespace paperwren {
namespace {

constexpr double ZOOM = 1.15;

// A phone photo of a signature: dark ink strokes on an opaque light background.
RasterImage photo_signature() {
  RasterImage image(6000, 4000, RasterImage::Format::rgba, 236, 232, 224, 255);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((x / 7 + y / 11) % 23 == 0 || (x * 3 + y * 5) % 997 < 9) {
        uint8_t* p = image.pixel(x, y);
        p[0] = 20;
        p[1] = 24;
        p[2] = 60;
      }
    }
  }
  return image;
}

// One motion event: the ghost at the width the drag has reached, a little wider each event.
void BM_SignatureGhostMotion(benchmark::State& state) {
  const RasterImage signature = photo_signature();
  SignatureGhost ghost;
  ghost.image(signature, 180, ZOOM);  // the first ghost, made once per signature
  double width = 90;
  for (auto _ : state) {
    width = width >= 400 ? 90 : width + 1;
    benchmark::DoNotOptimize(ghost.image(signature, width, ZOOM).data());
  }
}
BENCHMARK(BM_SignatureGhostMotion)->Unit(benchmark::kMillisecond);

// The same motion event resampling the whole photo each time, for comparison.
void BM_SignatureGhostMotionFromThePhoto(benchmark::State& state) {
  const RasterImage signature = photo_signature();
  double width = 90;
  for (auto _ : state) {
    width = width >= 400 ? 90 : width + 1;
    benchmark::DoNotOptimize(signature_ghost_image(signature, width, ZOOM).data());
  }
}
BENCHMARK(BM_SignatureGhostMotionFromThePhoto)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace paperwren

BENCHMARK_MAIN();
