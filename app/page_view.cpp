#include <regex>

#include "app/app.hpp"
#include "app/model/view_math.hpp"
#include "app/thumbnail_strip.hpp"
#include "app/tools/redaction_tool.hpp"

namespace paperwren {

void App::render() {
  if (!session_.work()) return;
  // The session's reading of the document serves the page's size and its image.
  const RenderDocument& document = session_.render_document();
  const int page = view_.page();
  const double scale = view_scale(page);
  // The image is made before anything is removed, so a failed render leaves the view as it was.
  std::optional<RasterImage> drawn = session_.take_first_page(page, scale);
  show_page_image(drawn ? std::move(*drawn) : document.render(page, scale), scale);
}

double App::view_scale(int index) {
  const DisplaySize shown = session_.render_document().page_size(index);
  return view::bounded_scale(shown.width, shown.height, view_.zoom(), view::PAGE_PIXEL_BUDGET);
}

void App::show_page_image(RasterImage raster, double scale) {
  auto image = std::make_unique<tk::Photo>(tk_, raster);
  c_.delete_items("all");
  photo_ = std::move(image);
  shown_page_ = view_.page();
  shown_image_ = std::move(raster);
  view_.shown(scale, photo_->width(), photo_->height());
  const int margin = view_.margin();
  c_.create_image(margin, margin, {{"-anchor", "nw"}, {"-image", photo_->name()}});
  c_.set_scroll_region(0, 0, view_.width() + 2 * margin, view_.height() + 2 * margin);
  draw_pending_redactions(*this);
}

void App::go_to_page(int index) {
  view_.set_page(index);
  render();
}

void App::render_all() {
  render();
  render_thumbs();
}

void App::render_thumbs() {
  if (!session_.work()) return;
  if (!strip_) {
    strip_ = std::make_unique<ThumbnailStrip>(tc_, [this](const std::string& error) {
      set_status("Some page thumbnails could not be drawn: " + error);
    });
  }
  strip_->rebuild(session_.render_document(), *session_.work(), thumbs_);
}

size_t App::thumbnails_pending() const { return strip_ ? strip_->pending() : 0; }

void App::render_thumb(int index) {
  if (!session_.work()) return;
  // The thumbnail is shrunk from the page just drawn when that is the page edited.
  if (!strip_ || !shown_image_ || shown_page_ != index ||
      !strip_->redraw(static_cast<size_t>(index), *shown_image_)) {
    render_thumbs();
  }
}

void App::thumb_click(const tk::Event& e) {
  const double x = tc_.canvasx(e.x);
  const double y = tc_.canvasy(e.y);
  static const std::regex PAGE_TAG("p([0-9]+)");
  for (const auto& item : tc_.find_overlapping(x, y, x, y)) {
    for (const auto& tag : tc_.gettags(item)) {
      std::smatch m;
      if (std::regex_match(tag, m, PAGE_TAG)) {
        go_to_page(std::stoi(m[1].str()));
        return;
      }
    }
  }
}

void App::_set_zoom(double z) {
  view_.set_zoom(view::clamp_zoom(z));
  if (zoom_label_.valid()) zoom_label_.configure({{"-text", view::zoom_label(view_.zoom())}});
  render();
}

void App::zoom_in() {
  if (session_.work()) _set_zoom(view_.zoom() * view::ZOOM_STEP);
}

void App::zoom_out() {
  if (session_.work()) _set_zoom(view_.zoom() / view::ZOOM_STEP);
}

// The fits use the page as displayed (visible box, rotation applied), so it fills the canvas.
void App::fit_width() {
  if (!session_.work()) return;
  const PageDisplay shown = session_.page_display(page());
  _set_zoom(view::fit_width_zoom(shown.width, c_.winfo("width")));
}

void App::fit_page() {
  if (!session_.work()) return;
  const PageDisplay shown = session_.page_display(page());
  _set_zoom(view::fit_page_zoom(shown.width, shown.height, c_.winfo("width"), c_.winfo("height")));
}

bool App::ctrl_wheel(const tk::Event& e) {
  if (e.delta > 0) {
    zoom_in();
  } else {
    zoom_out();
  }
  return true;
}

bool App::global_wheel(const tk::Event& e) {
  constexpr int CONTROL = 4;
  if (e.state & CONTROL) return false;
  tk::Canvas target = c_;
  try {
    std::string w =
        tk_.call({"winfo", "containing", std::to_string(e.x_root), std::to_string(e.y_root)});
    // Over a side panel too short for its content, the wheel scrolls the panel.
    const std::string side = side_body_.valid()
                                 ? side_body_.path().substr(0, side_body_.path().rfind('.'))
                                 : std::string();
    if (!side.empty() && (w == side || w.rfind(side + ".", 0) == 0) && side_panel_scrolls()) {
      scroll_side({"scroll", std::to_string(view::wheel_units(e.button, e.delta)), "units"});
      return true;
    }
    while (!w.empty()) {
      if (tk_.call({"winfo", "class", w}) == "Canvas") {
        target = tk::Canvas(tk::Widget(&tk_, w));
        break;
      }
      w = tk_.call({"winfo", "parent", w});
    }
  } catch (const tk::TkError&) {
    // A widget whose parent cannot be read ends the walk; the page canvas is the target.
  }
  try {
    target.yview_scroll(view::wheel_units(e.button, e.delta));
  } catch (const tk::TkError&) {
    return false;
  }
  return true;
}

}  // namespace paperwren
