#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "app/model/signature_strokes.hpp"
#include "platform/raster_image.hpp"
#include "platform/tk/canvas.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren {

// The window in which a signature is drawn with the pointer, a dialog of the main window. It holds
// the input grab while it lives; "Use Signature" keeps the drawing in `result` and closes the pad,
// Cancel and Escape close it without one.
class SignaturePad {
 public:
  // Builds and shows the pad as a child window of `m`.
  explicit SignaturePad(const tk::Widget& m);
  // Closes the pad if it is still open; its commands are deleted with it.
  ~SignaturePad();
  SignaturePad(const SignaturePad&) = delete;
  SignaturePad& operator=(const SignaturePad&) = delete;

  void down(const tk::Event& e);
  void move(const tk::Event& e);
  void accept();
  void clear();
  // Closes the pad without a signature.
  void cancel();

  tk::Widget win;
  tk::Canvas c;
  std::optional<RasterImage> result;
  // Pad pixels of all strokes (pixels of the pad at 96 dpi, whatever the screen), each stroke
  // preceded by a none.
  std::vector<PadPoint> points;
  // The last point drawn, in the canvas's own pixels.
  std::optional<std::pair<int, int>> last;

 private:
  // The drawing area's pixels per pad pixel.
  double density_ = 1.0;
  std::pair<int, int> pad_point(int x, int y) const;
  // The commands of the pad's buttons and bindings, deleted with the pad.
  tk::CommandSet commands_;
};

}  // namespace paperwren
