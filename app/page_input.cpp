// The page canvas's pointer input: arming a tool, page() coordinates, and the press / drag /
// release gestures handed to the armed tool.
#include <memory>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

std::optional<PagePoint> App::pt(const tk::Event& e) {
  const double cx = c_.canvasx(e.x);
  const double cy = c_.canvasy(e.y);
  // The page() image may be drawn smaller than `zoom` asks (pixel budget): use the scale drawn.
  const double x = (cx - view_.margin()) / render_scale();
  const double y = (cy - view_.margin()) / render_scale();
  if (x >= 0 && y >= 0) return PagePoint{x, y};
  return std::nullopt;
}

std::pair<double, double> App::canvas_xy(const PagePoint& p) const {
  return {view_.margin() + p.x * render_scale(), view_.margin() + p.y * render_scale()};
}

void App::arm(const std::string& m) {
  if (!session_.work() || session_.work()->empty()) return;
  mode_ = m;
  for (auto& [key, button] : tool_buttons_) button->selected(key == m);
  const Tool* tool = find_tool(m);
  c_.configure({{"-cursor", tool ? tool->cursor() : "arrow"}});
  const std::string title = tool ? tool->title() : m;
  tool_title_.configure({{"-text", title}});
  clear_preview();
  set_status(title + " active \u2014 click or drag on the PDF");
}

void App::clear_preview() {
  if (gesture_) gesture_->clear_preview();
}

void App::press(const tk::Event& e) {
  const Tool* tool = mode_ ? find_tool(*mode_) : nullptr;
  if ((!mode_ || (tool && tool->fills_forms())) && edit_form_field_at(e)) return;
  if (!mode_) return;
  const auto p = pt(e);
  if (!p) {
    // Off the page: the drag and release that follow belong to no gesture.
    gesture_live_ = false;
    return;
  }
  clear_preview();
  // A gesture whose own call is still running (a press inside a dialog its release opened) is
  // kept until that call returns.
  if (gesture_calls_ > 0 && gesture_) retired_gestures_.push_back(std::move(gesture_));
  gesture_ = tool ? tool->press(*this, *p) : nullptr;
  gesture_live_ = gesture_ != nullptr;
}

void App::drag(const tk::Event& e) {
  if (!gesture_live_) return;
  const auto p = pt(e);
  if (!p) return;
  clear_preview();
  run_gesture([&](Gesture& g) { g.drag(*p); });
}

void App::release(const tk::Event& e) {
  if (!gesture_live_) return;
  // The gesture ends here: the release that follows the second press of a double-click (which
  // goes to the double-click handler, not to press) must not commit the same gesture again.
  gesture_live_ = false;
  const auto p = pt(e);
  if (!p) return;
  run_gesture([&](Gesture& g) { g.release(*p); });
}

void App::run_gesture(const std::function<void(Gesture&)>& call) {
  Gesture& running = *gesture_;
  ++gesture_calls_;
  try {
    call(running);
  } catch (...) {
    if (--gesture_calls_ == 0) retired_gestures_.clear();
    throw;
  }
  if (--gesture_calls_ == 0) retired_gestures_.clear();
}

void App::set_signature(RasterImage image) {
  signature_ = std::move(image);
  // The ghosts of the previous signature are no use for this one.
  signature_ghosts_ = std::make_shared<SignatureGhost>();
}

ToolButton* App::tool_button(const std::string& mode) const {
  const auto found = tool_buttons_.find(mode);
  return found == tool_buttons_.end() ? nullptr : found->second;
}

}  // namespace paperwren
