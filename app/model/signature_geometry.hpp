#pragma once

namespace paperwren {

// Where a signature image goes for a gesture from `start_x` to the point (x, y), in points.
// Only the horizontal distance of the drag sizes it; `ratio` is the image's height / width.
struct SignaturePlacement {
  double x = 0;      // left edge
  double y_top = 0;  // top edge
  double width = 0;
};

// Width of the ghost shown while dragging.
double signature_ghost_width(double start_x, double x);

// The placed image, centred on the release point (x, y).
SignaturePlacement signature_placement(double start_x, double x, double y, double ratio);

}  // namespace paperwren
