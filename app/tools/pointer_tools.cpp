// Arming a tool, page() coordinates, and the press / drag / release gestures handed to the armed
// tool.
#include <string>

#include "app/app.hpp"
#include "app/properties_panel.hpp"
#include "app/toolbar_table.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

const Tool* find_tool(const std::string& mode) {
  for (const auto& entry : toolbar_entries()) {
    if (entry.tool && mode == entry.tool->mode()) return entry.tool;
  }
  return nullptr;
}

void Tool::panel(PropertiesPanel& panel, App&) const { panel.no_settings(); }

void Tool::press(App&, const PagePoint&) const {}

void Tool::drag(App&, const PagePoint&, const PagePoint&) const {}

void Tool::release(App&, const PagePoint&, const PagePoint&) const {}

void Tool::preview_rectangle(App& app, const PagePoint& start, const PagePoint& at,
                             const tk::Options& style) {
  const auto [x1, y1] = app.canvas_xy(start);
  const auto [x2, y2] = app.canvas_xy(at);
  app.show_preview({app.page_canvas().create_rectangle(x1, y1, x2, y2, style)});
}

void PageMarkTool::release(App& app, const PagePoint& start, const PagePoint& at) const {
  if (!app.confirm_edit()) {
    app.clear_preview();
    return;
  }
  commit(app, start, at);
  app.clear_preview();
  app.render();
  app.render_thumb(app.page());
}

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
  for (const auto& id : preview_ids_) {
    try {
      c_.delete_items(id);
    } catch (const tk::TkError&) {
      // Already gone with a render; the rest still go.
    }
  }
  preview_ids_.clear();
}

void App::press(const tk::Event& e) {
  const Tool* tool = mode_ ? find_tool(*mode_) : nullptr;
  if ((!mode_ || (tool && tool->fills_forms())) && edit_form_field_at(e)) return;
  if (!mode_) return;
  const auto p = pt(e);
  if (!p) {
    // Off the page(): the drag and release that follow belong to no gesture.
    gesture_ = false;
    return;
  }
  clear_preview();
  start = *p;
  stroke_ = {*p};
  gesture_ = true;
  if (tool) tool->press(*this, *p);
}

void App::drag(const tk::Event& e) {
  const Tool* tool = mode_ ? find_tool(*mode_) : nullptr;
  if (!tool || !tool->gestures() || !gesture_ || !start) return;
  const auto p = pt(e);
  if (!p) return;
  clear_preview();
  stroke_.push_back(*p);
  tool->drag(*this, *start, *p);
}

void App::release(const tk::Event& e) {
  const Tool* tool = mode_ ? find_tool(*mode_) : nullptr;
  if (!tool || !tool->gestures() || !gesture_ || !start) return;
  // The gesture ends here: the release that follows the second press of a double-click (which
  // goes to the double-click handler, not to press) must not commit the same gesture again.
  gesture_ = false;
  const auto p = pt(e);
  if (!p) return;
  tool->release(*this, *start, *p);
}

void App::set_signature(RasterImage image) {
  signature_ = std::move(image);
  sig_ghost_.forget();
}

ToolButton* App::tool_button(const std::string& mode) const {
  const auto found = tool_buttons_.find(mode);
  return found == tool_buttons_.end() ? nullptr : found->second;
}

const tk::Photo& App::signature_ghost(double width) {
  const RasterImage& ghost = sig_ghost_.image(*signature_, width, view_.scale());
  if (sig_preview_photo_) {
    sig_preview_photo_->put(ghost);
  } else {
    sig_preview_photo_ = std::make_unique<tk::Photo>(tk_, ghost);
  }
  return *sig_preview_photo_;
}

void App::commit_gesture(const std::string& label, const std::function<void(PDFBackend&)>& edit) {
  session_.apply(label, [&] {
    edit(session_.backend());
    return PageChange::drawn(page());
  });
}

}  // namespace paperwren
