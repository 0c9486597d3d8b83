#include <tcl.h>

#include <cmath>

#include "app/look.hpp"
#include "app/model/view_math.hpp"
#include "platform/renderer/renderer.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/x_input.hpp"

namespace paperwren::testing {
namespace {

using PageViewTest = AppTest;

PageSpec sized(double width, double height) {
  PageSpec page;
  page.media = {0, 0, width, height};
  return page;
}

std::vector<double> numbers(tk::Interp& tk, const std::string& list) {
  std::vector<double> out;
  for (const auto& v : tk.split_list(list)) out.push_back(std::stod(v));
  return out;
}

TEST_F(PageViewTest, LetterPageAtStartZoom) {
  start();
  open_document({text_page("Hello")});
  app->_set_zoom(1.15);
  EXPECT_EQ(app->view().width(), 704);
  EXPECT_EQ(app->view().height(), 911);
  EXPECT_EQ(app->view().margin(), 30);
  EXPECT_EQ(scroll_region(app->page_canvas()), (std::vector<double>{0, 0, 764, 971}));
  const auto items = tk->call_list({app->page_canvas().path(), "find", "all"});
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(numbers(*tk, call({app->page_canvas().path(), "coords", items[0]})),
            (std::vector<double>{30, 30}));
  EXPECT_EQ(call({app->page_canvas().path(), "itemcget", items[0], "-anchor"}), "nw");
  EXPECT_EQ(call({app->page_canvas().path(), "itemcget", items[0], "-image"}),
            app->page_photo()->name());
}

TEST_F(PageViewTest, RenderRemovesEveryOtherCanvasItem) {
  start();
  open_document({PageSpec{}});
  call({app->page_canvas().path(), "create", "rectangle", "40", "40", "90", "90"});
  app->render();
  EXPECT_EQ(tk->call_list({app->page_canvas().path(), "find", "all"}).size(), 1u);
}

TEST_F(PageViewTest, ZoomStepsStopAtTheClamps) {
  start();
  // Without a document the steps do nothing, while "100%" still sets zoom and label.
  app->zoom_in();
  EXPECT_DOUBLE_EQ(app->zoom(), 1.15);
  app->_set_zoom(1.0);
  EXPECT_EQ(app->zoom_label().cget("-text"), "100%");

  open_document({PageSpec{}});
  app->_set_zoom(1.15);
  int steps = 0;
  while (app->zoom() < 4.0 && steps < 20) {
    app->zoom_in();
    ++steps;
  }
  EXPECT_EQ(steps, 7);
  EXPECT_EQ(app->zoom_label().cget("-text"), "400%");
  app->zoom_in();
  EXPECT_DOUBLE_EQ(app->zoom(), 4.0);

  app->_set_zoom(1.15);
  steps = 0;
  while (app->zoom() > 0.25 && steps < 20) {
    app->zoom_out();
    ++steps;
  }
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(app->zoom_label().cget("-text"), "25%");
  EXPECT_EQ(app->view().width(), 153);  // ceil(612 x 0.25)
}

TEST_F(PageViewTest, FitsUseThePageAsDisplayed) {
  start();
  // A rotated page with a crop box: shown 400 wide and 300 high.
  PageSpec page;
  page.media = {0, 0, 612, 792};
  page.crop = Box{100, 100, 400, 500};
  page.rotate = 90;
  open_document({page});
  const int cw = app->page_canvas().winfo("width"), ch = app->page_canvas().winfo("height");
  ASSERT_GT(cw, 300);
  // Opening fits the page 100 ms later.
  EXPECT_DOUBLE_EQ(app->zoom(), view::clamp_zoom(std::min((cw - 70) / 400.0, (ch - 70) / 300.0)));
  app->fit_width();
  EXPECT_DOUBLE_EQ(app->zoom(), (cw - 70) / 400.0);
  EXPECT_EQ(app->view().width(), static_cast<int>(std::ceil(400 * app->zoom())));
  EXPECT_EQ(app->view().width(), cw - 70);
  app->fit_page();
  EXPECT_TRUE(app->view().width() == cw - 70 || app->view().height() == ch - 70);
}

TEST_F(PageViewTest, HugePageIsRenderedWithinThePixelBudget) {
  start();
  open_document({sized(14400, 14400)});
  app->_set_zoom(4.0);
  EXPECT_EQ(app->zoom_label().cget("-text"), "400%");
  EXPECT_DOUBLE_EQ(app->zoom(), 4.0);
  EXPECT_LE(double(app->view().width()) * app->view().height(), view::PAGE_PIXEL_BUDGET);
  EXPECT_NEAR(app->render_scale() * 14400, app->view().width(), 1.0);
  EXPECT_TRUE(background_errors.empty());
}

TEST_F(PageViewTest, ThumbnailLayoutTagsAndNumbers) {
  start();
  open_document({PageSpec{}, sized(400, 200), sized(300, 900)});
  const std::vector<std::pair<int, int>> sizes{{111, 143}, {72, 36}, {54, 162}};
  ASSERT_EQ(app->thumbnails().size(), 3u);
  int y = 10;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string tag = "p" + std::to_string(i);
    const auto items = tk->call_list({app->thumbnail_canvas().path(), "find", "withtag", tag});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(call({app->thumbnail_canvas().path(), "type", items[0]}), "image");
    EXPECT_EQ(numbers(*tk, call({app->thumbnail_canvas().path(), "coords", items[0]})),
              (std::vector<double>{18, double(y)}));
    EXPECT_EQ(app->thumbnails()[i]->width(), sizes[i].first);
    EXPECT_EQ(app->thumbnails()[i]->height(), sizes[i].second);
    EXPECT_EQ(call({app->thumbnail_canvas().path(), "type", items[1]}), "text");
    const int h = sizes[i].second;
    EXPECT_EQ(numbers(*tk, call({app->thumbnail_canvas().path(), "coords", items[1]})),
              (std::vector<double>{90, double(y + h + 12)}));
    EXPECT_EQ(call({app->thumbnail_canvas().path(), "itemcget", items[1], "-text"}),
              std::to_string(i + 1));
    EXPECT_EQ(call({app->thumbnail_canvas().path(), "itemcget", items[1], "-fill"}), look::TEXT);
    y += h + 36;
  }
  EXPECT_EQ(scroll_region(app->thumbnail_canvas()), (std::vector<double>{0, 0, 180, double(y)}));
}

TEST_F(PageViewTest, LongDocumentShowsItsPageFirstAndThumbnailsWhenIdle) {
  start();
  write_blank_pdf(files / "long.pdf", 120);
  app->load_document((files / "long.pdf").string());
  // The page is drawn and the strip's scroll region covers every page at once ...
  EXPECT_EQ(call({app->page_photo()->name(), "get", "5", "5"}), "255 255 255");
  ASSERT_EQ(app->thumbnails().size(), 120u);
  EXPECT_EQ(scroll_region(app->thumbnail_canvas()),
            (std::vector<double>{0, 0, 180, 10 + 120.0 * (143 + 36)}));
  // ... while the thumbnails are made only after the page is on the screen (the first idle
  // round draws the page view and nothing else), on a worker, and reach the strip later.
  EXPECT_TRUE(tk->call_list({app->thumbnail_canvas().path(), "find", "all"}).empty());
  Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT);
  EXPECT_FALSE(app->thumbnails()[0]);
  EXPECT_EQ(app->thumbnails_pending(), 120u);
  settle();
  EXPECT_EQ(app->thumbnails_pending(), 0u);
  ASSERT_TRUE(app->thumbnails()[0]);
  EXPECT_EQ(call({app->thumbnails()[0]->name(), "get", "5", "5"}), "255 255 255");
  ASSERT_TRUE(app->thumbnails()[119]);
  EXPECT_EQ(app->thumbnails()[119]->width(), 111);
  EXPECT_EQ(tk->call_list({app->thumbnail_canvas().path(), "find", "withtag", "p119"}).size(), 2u);
  EXPECT_EQ(call({app->thumbnails()[119]->name(), "get", "5", "5"}), "255 255 255");
  // Those in view came first: the strip's items are made in the order the images arrived.
  const auto items = tk->call_list({app->thumbnail_canvas().path(), "find", "all"});
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(tk->call_list({app->thumbnail_canvas().path(), "gettags", items.front()}),
            (std::vector<std::string>{"p0"}));
}

// Thumbnails are made away from the window's thread: the strip's images arrive while the
// window goes on answering, and work for a document that changed meanwhile is dropped.
TEST_F(PageViewTest, ThumbnailsOfAReplacedDocumentNeverReachTheStrip) {
  start();
  // Pages heavy enough that the worker is still busy when the next document opens.
  PageSpec busy;
  for (int i = 0; i < 2000; ++i) busy.content += "0 0 m 600 780 l S ";
  write_pdf(files / "first.pdf", std::vector<PageSpec>(60, busy));
  write_pdf(files / "second.pdf", {sized(400, 200), sized(400, 200)});
  app->load_document((files / "first.pdf").string());
  tk->pump(std::chrono::milliseconds(50));
  ASSERT_GT(app->thumbnails_pending(), 0u) << "the first strip finished before the test could look";
  app->load_document((files / "second.pdf").string());
  settle();
  ASSERT_EQ(app->thumbnails().size(), 2u);
  const auto items = tk->call_list({app->thumbnail_canvas().path(), "find", "all"});
  EXPECT_EQ(items.size(), 4u);
  for (const auto& item : items) {
    const auto tags = tk->call_list({app->thumbnail_canvas().path(), "gettags", item});
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_TRUE(tags[0] == "p0" || tags[0] == "p1") << tags[0];
  }
  EXPECT_EQ(app->thumbnails_pending(), 0u);
}

TEST_F(PageViewTest, ThumbnailsThatFailShowGreyPlaceholdersAndOneMessage) {
  start();
  // Pages with enough drawing that a render given no time at all is stopped.
  PageSpec busy;
  for (int i = 0; i < 4000; ++i) busy.content += "0 0 m 600 780 l S ";
  open_document(std::vector<PageSpec>(30, busy));
  const std::string before = app->status_line().cget("-text");
  const auto limit = render_time_limit();
  set_render_time_limit(std::chrono::milliseconds(0));
  app->render_thumbs();
  settle();
  set_render_time_limit(limit);

  for (const size_t page : {0u, 12u, 29u}) {
    EXPECT_EQ(call({app->thumbnails()[page]->name(), "get", "5", "5"}), "128 128 128") << page;
  }
  const std::string message = app->status_line().cget("-text");
  EXPECT_NE(message, before);
  EXPECT_EQ(message.rfind("Some page thumbnails could not be drawn: ", 0), 0u) << message;
  // One message and no handler errors or boxes, whatever the number of pages.
  EXPECT_TRUE(background_errors.empty());
  EXPECT_TRUE(dialogs->shown.empty());
  app->status_line().configure({{"-text", "quiet"}});
  settle();
  EXPECT_EQ(app->status_line().cget("-text"), "quiet");
}

// Scrolling the strip before its thumbnails are all drawn brings the pages in view forward.
TEST_F(PageViewTest, ScrolledToPagesAreDrawnNext) {
  start();
  write_blank_pdf(files / "long.pdf", 120);
  app->load_document((files / "long.pdf").string());
  call({app->thumbnail_canvas().path(), "yview", "moveto", "1.0"});
  settle();
  ASSERT_TRUE(app->thumbnails()[119]);
  EXPECT_EQ(call({app->thumbnails()[119]->name(), "get", "5", "5"}), "255 255 255");
  EXPECT_TRUE(app->thumbnails()[60]);
  // The pages in view at the bottom were drawn first: their items were made before any other.
  const auto items = tk->call_list({app->thumbnail_canvas().path(), "find", "all"});
  ASSERT_FALSE(items.empty());
  const auto first = tk->call_list({app->thumbnail_canvas().path(), "gettags", items.front()});
  ASSERT_EQ(first.size(), 1u);
  EXPECT_GE(std::stoi(first[0].substr(1)), 100) << first[0];
}

TEST_F(PageViewTest, ClickOnImageOrNumberSelectsItsPageAlsoAfterScrolling) {
  start();
  open_document(std::vector<PageSpec>(30, PageSpec{}));
  const auto tc = app->thumbnail_canvas();
  // Wheel over the strip scrolls it (down ten units).
  const int rx = tc.winfo("rootx") + 40, ry = tc.winfo("rooty") + 40;
  for (int i = 0; i < 10; ++i) {
    generate(tc.path(), "<MouseWheel>",
             {{"-delta", "-120"}, {"-rootx", std::to_string(rx)}, {"-rooty", std::to_string(ry)}});
  }
  const double top = std::stod(call({tc.path(), "canvasy", "0"}));
  ASSERT_GT(top, 100);

  // The first thumbnails wholly in view after scrolling: click the image of one, the number of
  // the next; the click's widget coordinates become canvas coordinates through the scroll offset.
  const double height = tc.winfo("height");
  auto visible_box = [&](int page, int item) {
    const auto items = tk->call_list({tc.path(), "find", "withtag", "p" + std::to_string(page)});
    return numbers(*tk, call({tc.path(), "bbox", items[item]}));
  };
  int first = 0;
  while (visible_box(first, 0)[1] < top) ++first;
  ASSERT_GT(first, 0);
  for (const auto& [page, item] : {std::pair{first, 0}, std::pair{first + 1, 1}}) {
    SCOPED_TRACE(page);
    const auto box = visible_box(page, item);
    const int wy = static_cast<int>((box[1] + box[3]) / 2 - top);
    ASSERT_LT(wy, height);
    generate(tc.path(), "<Button-1>",
             {{"-x", std::to_string(static_cast<int>((box[0] + box[2]) / 2))},
              {"-y", std::to_string(wy)}});
    EXPECT_EQ(app->page(), page);
  }
  // A click between thumbnails selects nothing.
  const auto next = visible_box(first + 1, 0);
  generate(tc.path(), "<Button-1>",
           {{"-x", "3"}, {"-y", std::to_string(static_cast<int>(next[1] - 4 - top))}});
  EXPECT_EQ(app->page(), first + 1);
}

TEST_F(PageViewTest, WheelRules) {
  start();
  open_document({PageSpec{}});
  app->_set_zoom(3.0);
  auto at = [&](const std::string& path) {
    auto w = widget(path);
    return std::vector<std::pair<std::string, std::string>>{
        {"-rootx", std::to_string(w.winfo("rootx") + 20)},
        {"-rooty", std::to_string(w.winfo("rooty") + 20)}};
  };
  auto page_top = [&] { return std::stod(call({app->page_canvas().path(), "canvasy", "0"})); };
  auto with = [](auto fields, std::string k, std::string v) {
    fields.emplace_back(std::move(k), std::move(v));
    return fields;
  };

  // Over the side panel (no canvas among its parents) the wheel scrolls the page.
  double before = page_top();
  generate(".main.side.tips", "<MouseWheel>", with(at(".main.side.tips"), "-delta", "-120"));
  EXPECT_GT(page_top(), before);
  before = page_top();
  generate(".toolbar", "<MouseWheel>", with(at(".toolbar"), "-delta", "60"));
  EXPECT_LT(page_top(), before);

  // Control + wheel over the page zooms one step and does not scroll.
  before = page_top();
  generate(app->page_canvas().path(), "<MouseWheel>",
           with(with(at(app->page_canvas().path()), "-delta", "-360"), "-state", "4"));
  EXPECT_NEAR(app->zoom(), 3.0 / 1.2, 1e-12);
  EXPECT_EQ(page_top(), before);
  // Control + wheel over the strip does nothing.
  generate(app->thumbnail_canvas().path(), "<MouseWheel>",
           with(with(at(app->thumbnail_canvas().path()), "-delta", "120"), "-state", "4"));
  EXPECT_NEAR(app->zoom(), 3.0 / 1.2, 1e-12);
  EXPECT_EQ(page_top(), before);
}

// The wheel of an X display arrives as buttons 4 and 5, from the X server itself.
TEST_F(PageViewTest, XWheelButtonsScrollAndZoom) {
  start();
  open_document({PageSpec{}});
  app->_set_zoom(3.0);
  const int x = app->page_canvas().winfo("rootx") + 200,
            y = app->page_canvas().winfo("rooty") + 200;
  ASSERT_TRUE(xdo({"mousemove", std::to_string(x), std::to_string(y)}));
  settle(50);
  const double before = std::stod(call({app->page_canvas().path(), "canvasy", "0"}));
  ASSERT_TRUE(xdo({"click", "5"}));
  settle(50);
  EXPECT_GT(std::stod(call({app->page_canvas().path(), "canvasy", "0"})), before);
  ASSERT_TRUE(xdo({"keydown", "ctrl", "click", "4", "keyup", "ctrl"}));
  settle(50);
  EXPECT_NEAR(app->zoom(), 3.0 * 1.2, 1e-12);
}

}  // namespace
}  // namespace paperwren::testing
