/*
 * Tests the signature tool's three ways in: drawing on the pad, importing an image file, and
 * placing the picture on the page. drive_pad queues a timer before it calls make_sig. make_sig
 * waits while the pad is open, so the test's steps run from that timer on the event loop. A
 * signature picture, once held by the app, arms the signature mode when a document is open.
 * Pressing and dragging on the page shows a dashed box, then a centred ghost image, and the
 * release commits the image.
 */
#include <functional>

#include "app/model/signature_ghost.hpp"
#include "app/model/signature_strokes.hpp"
#include "tests/app/tools_fixture.hpp"
#include "tests/fixtures/pdf_checks.hpp"

namespace paperwren::testing {
namespace {

using SignatureTest = ToolsTest;

// Index 3 of a pixel is its alpha channel, so this expects an RGBA image.
uint8_t alpha(const RasterImage& image, int x, int y) { return image.pixel(x, y)[3]; }

// Runs `steps` on the event loop once the pad is open, while make_sig waits for it.
void drive_pad(tk::Interp& tk, App& app, std::function<void(const std::string& pad)> steps) {
  // The 50 ms delay lets make_sig build the pad first. The callback finds the pad as the top-level
  // child of "." titled "Draw Signature".
  const tk::Timer open = tk.after(50, [&tk, steps] {
    std::string pad;
    for (const auto& w : tk.call_list({"winfo", "children", "."})) {
      if (tk.call({"winfo", "toplevel", w}) == w && tk.call({"wm", "title", w}) == "Draw Signature")
        pad = w;
    }
    // An ASSERT here only leaves the callback, not the test.
    ASSERT_FALSE(pad.empty());
    steps(pad);
  });
  app.make_sig();
}

TEST_F(SignatureTest, PadKeepsTheCroppedDrawingAndArmsTheTool) {
  open_at_zoom({PageSpec{}}, 1.0);
  bool stayed_open = false;
  drive_pad(*tk, *app, [&](const std::string& pad) {
    auto event = [&](const char* type, int x, int y) {
      generate(pad + ".c", type, {{"-x", std::to_string(x)}, {"-y", std::to_string(y)}});
    };
    // A click without motion draws nothing: "Use Signature" leaves the pad open.
    event("<ButtonPress-1>", 300, 100);
    event("<ButtonRelease-1>", 300, 100);
    call({pad + ".buttons.use", "invoke"});
    stayed_open = call({"winfo", "exists", pad}) == "1";
    event("<ButtonPress-1>", 20, 20);
    event("<B1-Motion>", 60, 40);
    event("<B1-Motion>", 100, 20);
    event("<ButtonRelease-1>", 100, 20);
    event("<ButtonPress-1>", 200, 50);
    event("<B1-Motion>", 240, 60);
    event("<ButtonRelease-1>", 240, 60);
    EXPECT_EQ(tk->call_list({pad + ".c", "find", "all"}).size(), 3u);
    call({pad + ".buttons.use", "invoke"});
  });
  EXPECT_TRUE(stayed_open);
  ASSERT_TRUE(app->signature());
  EXPECT_EQ(app->signature()->format(), RasterImage::Format::rgba);
  // The crop runs from 18 to 242 inclusive, 2 pixels beyond the strokes' extremes 20 and 240: 225
  // wide. Vertically it runs from 18 to 62: 45 high.
  EXPECT_EQ(app->signature()->width(), 242 - 18 + 1);
  EXPECT_EQ(app->signature()->height(), 62 - 18 + 1);
  EXPECT_EQ(app->mode(), "signature");
}

TEST_F(SignatureTest, ClosingThePadOrNoDocumentLeavesTheToolAlone) {
  start();
  // Without a document, destroying the pad keeps no signature.
  drive_pad(*tk, *app, [&](const std::string& pad) { call({"destroy", pad}); });
  EXPECT_FALSE(app->signature());
  drive_pad(*tk, *app, [&](const std::string& pad) {
    generate(pad + ".c", "<ButtonPress-1>", {{"-x", "10"}, {"-y", "10"}});
    generate(pad + ".c", "<B1-Motion>", {{"-x", "50"}, {"-y", "30"}});
    call({pad + ".buttons.use", "invoke"});
  });
  // A drawing on the pad is kept even with no document, but no mode is armed.
  EXPECT_TRUE(app->signature());
  EXPECT_FALSE(app->mode());
}

struct ImportCase {
  std::string name;
  // These options build the test image before the output path is appended.
  std::vector<std::string> convert_args;  // ImageMagick arguments before the output file
  bool left_half_only;                    // opaque left half, transparent right half
};

class ImportTest : public ToolsTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportTest, FileBecomesTheSignature) {
  const ImportCase& k = GetParam();
  const auto file = files / k.name;
  std::vector<std::string> argv{"convert"};
  argv.insert(argv.end(), k.convert_args.begin(), k.convert_args.end());
  argv.push_back(file.string());
  ASSERT_EQ(run_quietly(argv), 0);
  open_at_zoom({PageSpec{}}, 1.0);
  dialogs->files.push_back(file.string());
  app->import_sig();
  // Only one file request is made, filtered to PNG and JPEG names.
  ASSERT_EQ(dialogs->file_requests.size(), 1u);
  EXPECT_EQ(dialogs->file_requests[0].file_types,
            (tk::FileTypes{{"Images", "*.png *.jpg *.jpeg"}}));
  ASSERT_TRUE(app->signature());
  EXPECT_EQ(app->signature()->format(), RasterImage::Format::rgba);
  EXPECT_EQ(app->signature()->width(), 40);
  EXPECT_EQ(app->signature()->height(), 20);
  EXPECT_EQ(alpha(*app->signature(), 5, 10), 255);
  // Sampling x 5 and x 35 tells an alpha-keeping import from one that makes every pixel opaque.
  EXPECT_EQ(alpha(*app->signature(), 35, 10), k.left_half_only ? 0 : 255);
  EXPECT_EQ(app->mode(), "signature");

  // Cancelling the next choice keeps this picture.
  const RasterImage kept = *app->signature();
  // No file is queued, so this request acts as a cancelled choice.
  app->import_sig();
  EXPECT_EQ(*app->signature(), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportTest,
    ::testing::Values(ImportCase{"alpha.png",
                                 {"-size", "40x20", "xc:none", "-fill", "black", "-draw",
                                  "rectangle 0,0 19,19"},
                                 true},
                      ImportCase{"photo.jpg", {"-size", "40x20", "xc:#c03030"}, false}),
    [](const auto& info) { return info.param.left_half_only ? "PngWithAlpha" : "Jpeg"; });

struct GeometryCase {
  double dx;
  // ghost_width is in points; the ghost's height is expected at half of it.
  double ghost_width;   // points, 0 where no motion draws a ghost
  double placed_width;  // points
};

class SignatureGeometryEndToEnd : public ToolsTest,
                                  public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(SignatureGeometryEndToEnd, GhostAndPlacedImageSizes) {
  const GeometryCase& k = GetParam();
  open_at_zoom({PageSpec{}}, 1.0);
  // The 400 × 200 picture gives each ghost and placed image a height of half its width.
  app->set_signature(RasterImage(400, 200, RasterImage::Format::rgba, 0, 0, 0, 255));  // ratio 0.5
  app->arm("signature");
  const PagePoint from{200, 300}, to{200 + k.dx, 300};
  press_at(from);
  const auto box = overlay_items();
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(call({app->page_canvas().path(), "type", box[0]}), "rectangle");
  EXPECT_EQ(item_option(box[0], "-dash"), "5 3");
  // A press without motion keeps the dashed box. Motion replaces it with a single centred image
  // item.
  if (k.dx > 0) {
    drag_to(to);
    const auto ghost = overlay_items();
    ASSERT_EQ(ghost.size(), 1u);
    EXPECT_EQ(call({app->page_canvas().path(), "type", ghost[0]}), "image");
    EXPECT_EQ(item_option(ghost[0], "-anchor"), "center");
    const std::string photo = item_option(ghost[0], "-image");
    EXPECT_EQ(call({"image", "width", photo}), std::to_string(static_cast<int>(k.ghost_width)));
    EXPECT_EQ(call({"image", "height", photo}),
              std::to_string(static_cast<int>(k.ghost_width / 2)));
  }
  release_at(to);
  const RasterImage page = render_work();
  // The placed height is half the width, so the top edge lies a quarter of the width above the
  // release point. Each edge is probed 2 points inside (dark) and 2 outside (white).
  const double half_w = k.placed_width / 2, half_h = k.placed_width / 4;
  EXPECT_TRUE(is_dark(page, to.x, to.y));
  EXPECT_TRUE(is_dark(page, to.x - half_w + 2, to.y));
  EXPECT_TRUE(is_white(page, to.x - half_w - 2, to.y));
  EXPECT_TRUE(is_dark(page, to.x + half_w - 2, to.y));
  EXPECT_TRUE(is_white(page, to.x + half_w + 2, to.y));
  EXPECT_TRUE(is_dark(page, to.x, to.y - half_h + 2));
  EXPECT_TRUE(is_white(page, to.x, to.y - half_h - 2));
  EXPECT_EQ(app->mode(), "signature");
}

// The placed width is not the drag distance. No drag and a 10-point drag both place 180 points,
// while 50-point and 200-point drags place 90 and 200.
INSTANTIATE_TEST_SUITE_P(Drags, SignatureGeometryEndToEnd,
                         ::testing::Values(GeometryCase{0, 0, 180}, GeometryCase{10, 90, 180},
                                           GeometryCase{50, 90, 90}, GeometryCase{200, 200, 200}));

}  // namespace
}  // namespace paperwren::testing
