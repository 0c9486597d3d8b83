/*
 * Tests the canvas wrapper over a Tk interpreter: creating items, querying coordinates and
 * options, tags, and deleting by tag. It also covers mapping window points through a scrolled view
 * and embedded window items that set the scroll region. Each test gets a fresh interpreter and a
 * 200 x 100 canvas, a child of the root window, from the fixture.
 */
#include "platform/tk/canvas.hpp"

#include <gtest/gtest.h>

namespace paperwren::tk {
namespace {

class CanvasTest : public ::testing::Test {
 protected:
  Interp tk;
  // Members are built in declaration order, so tk already exists when the canvas takes its address
  // here.
  Canvas canvas = Widget(&tk, ".").child("canvas", "c", {{"-width", "200"}, {"-height", "100"}});
};

TEST_F(CanvasTest, ItemsKeepTheirCoordinatesOptionsAndTags) {
  const std::string rect =
      canvas.create_rectangle(10, 20, 30.5, 40.25, {{"-fill", "#000000"}, {"-tags", "box"}});
  const std::string line = canvas.create_line({0, 0, 5, 5, 10, 0}, {{"-fill", "#ff0000"}});
  const std::string text = canvas.create_text(50, 60, {{"-text", "7"}, {"-tags", "box p7"}});
  EXPECT_EQ(canvas.type(rect), "rectangle");
  EXPECT_EQ(canvas.type(line), "line");
  EXPECT_EQ(canvas.type(text), "text");
  EXPECT_EQ(canvas.coords(rect), (std::vector<double>{10, 20, 30.5, 40.25}));
  EXPECT_EQ(canvas.coords(line), (std::vector<double>{0, 0, 5, 5, 10, 0}));
  EXPECT_EQ(canvas.itemcget(line, "-fill"), "#ff0000");
  canvas.itemconfigure(line, {{"-fill", "#00ff00"}, {"-width", "3"}});
  EXPECT_EQ(canvas.itemcget(line, "-fill"), "#00ff00");
  EXPECT_EQ(canvas.gettags(text), (std::vector<std::string>{"box", "p7"}));
  // The point (15, 25) lies inside the rectangle from (10, 20) to (30.5, 40.25). It is clear of
  // the line, whose points stay at y 5 or less, and of the text at (50, 60).
  EXPECT_EQ(canvas.find_overlapping(15, 25, 15, 25), std::vector<std::string>{rect});

  // Both the rectangle and the text carry the tag box, so only the line survives.
  canvas.delete_items("box");
  EXPECT_EQ(canvas.call({"find", "all"}), line);
  canvas.delete_items("all");
  EXPECT_EQ(canvas.call({"find", "all"}), "");
}

TEST_F(CanvasTest, TextAndImagesStayLiteral) {
  // Item text that a command built as one string would run or split.
  const std::string hostile = "[destroy .] $env(HOME) {unbalanced \"quote ; exit 3";
  const std::string text = canvas.create_text(5, 5, {{"-text", hostile}});
  EXPECT_EQ(canvas.itemcget(text, "-text"), hostile);
  const std::string image = canvas.create_image(1, 2, {{"-anchor", "nw"}});
  EXPECT_EQ(canvas.coords(image), (std::vector<double>{1, 2}));
  EXPECT_THROW(canvas.itemcget(text, "-no-such-option"), TkError);
  EXPECT_TRUE(tk.root_exists());
}

TEST_F(CanvasTest, WindowPointsMapThroughTheScrolledView) {
  canvas.configure(
      {{"-scrollregion", "0 0 1000 1000"}, {"-xscrollincrement", "1"}, {"-yscrollincrement", "1"}});
  EXPECT_DOUBLE_EQ(canvas.canvasx(12), 12);
  canvas.call({"xview", "scroll", "40", "units"});
  canvas.call({"yview", "scroll", "70", "units"});
  // With a scroll increment of one pixel, 40 units move the view 40 pixels, so window x 12 maps to
  // canvas x 52; likewise 3 plus 70 gives 73.
  EXPECT_DOUBLE_EQ(canvas.canvasx(12), 52);
  EXPECT_DOUBLE_EQ(canvas.canvasy(3), 73);
}

TEST_F(CanvasTest, AWindowItemSetsTheScrollRegionAndTheViewScrollsOverIt) {
  EXPECT_TRUE(canvas.bbox("all").empty());
  Widget form = canvas.child("frame", "form", {{"-width", "150"}, {"-height", "400"}});
  const std::string item =
      canvas.create_window(0, 0, {{"-window", form.path()}, {"-anchor", "nw"}});
  EXPECT_EQ(canvas.type(item), "window");
  EXPECT_EQ(canvas.itemcget(item, "-window"), form.path());
  // The frame's size reaches the bounding box only after Tk runs its pending geometry work.
  tk.call({"update", "idletasks"});
  const std::vector<int> box = canvas.bbox("all");
  EXPECT_EQ(box, (std::vector<int>{0, 0, 150, 400}));
  EXPECT_TRUE(canvas.bbox("no-such-tag").empty());

  canvas.set_scroll_region(box[0], box[1], box[2], box[3]);
  EXPECT_EQ(canvas.cget("-scrollregion"), "0 0 150 400");
  canvas.configure({{"-yscrollincrement", "10"}});
  // The canvas's border offsets the view's top from the region's by a pixel or two.
  const double top = canvas.canvasy(0);
  canvas.yview_scroll(3);
  // Each unit is now 10 pixels, so three units move the top by 30, and one unit back leaves 20.
  EXPECT_DOUBLE_EQ(canvas.canvasy(0), top + 30);
  canvas.yview_scroll(-1);
  EXPECT_DOUBLE_EQ(canvas.canvasy(0), top + 20);
  // The view stops at the top of the region.
  canvas.yview_scroll(-50);
  EXPECT_DOUBLE_EQ(canvas.canvasy(0), top);
}

}  // namespace
}  // namespace paperwren::tk
