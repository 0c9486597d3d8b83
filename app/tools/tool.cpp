// What every pointer tool and gesture shares: the table lookup, the defaults, the preview, and
// the route of a mark to the document.
#include "app/tools/tool.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/model/edit_session.hpp"
#include "app/properties_panel.hpp"
#include "app/toolbar_table.hpp"
#include "platform/tk/canvas.hpp"

namespace paperwren {

const Tool* find_tool(const std::string& mode) {
  for (const auto& entry : toolbar_entries()) {
    if (entry.tool && mode == entry.tool->mode()) return entry.tool;
  }
  return nullptr;
}

void Tool::panel(PropertiesPanel& panel, ToolContext&) const { panel.no_settings(); }

std::unique_ptr<Gesture> Tool::press(ToolContext& context, const PagePoint& at) const {
  return std::make_unique<Gesture>(context, at);
}

Gesture::Gesture(ToolContext& context, const PagePoint& start) : context_(context), start_(start) {}

Gesture::~Gesture() {
  try {
    clear_preview();
  } catch (...) {
    // The window is going: nothing is left to show the preview on.
  }
}

void Gesture::drag(const PagePoint&) {}

void Gesture::release(const PagePoint&) {}

void Gesture::clear_preview() {
  for (const auto& id : preview_) {
    try {
      context_.page_canvas().delete_items(id);
    } catch (const tk::TkError&) {
      // Already gone with a render; the rest still go.
    }
  }
  preview_.clear();
}

void Gesture::show(std::vector<std::string> items) { preview_ = std::move(items); }

void Gesture::preview_rectangle(const PagePoint& at, const tk::Options& style) {
  const auto [x1, y1] = context_.canvas_xy(start_);
  const auto [x2, y2] = context_.canvas_xy(at);
  show({context_.page_canvas().create_rectangle(x1, y1, x2, y2, style)});
}

void PageMarkGesture::release(const PagePoint& at) {
  const int page = context_.page();
  const bool written = context_.edit_document({.run = [&](EditSession& session) {
    const PageChange change = session.apply(label(), [&] {
      commit(session.backend(), page, at);
      return PageChange::drawn(page);
    });
    clear_preview();
    return change;
  }});
  if (!written) clear_preview();
}

}  // namespace paperwren
