#include "app/toolbar_table.hpp"

#include "app/app.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

// The pointer tools, one file each under app/tools/.
const Tool& select_tool();
const Tool& text_box_tool();
const Tool& draw_tool();
const Tool& highlight_tool();
const Tool& signature_tool();
const Tool& check_tool();
const Tool& redaction_tool();

const std::vector<ToolbarEntry>& toolbar_entries() {
  static const std::vector<ToolbarEntry> entries{
      {"\U0001F4C2", "Open", [](App& a) { a.open(); }, nullptr, 86, false},
      {"\u25A3", "Save", [](App& a) { a.save(); }, nullptr, 86, false},
      {"\u25A4", "Save As", [](App& a) { a.saveas(); }, nullptr, 86, false},
      {"\u2196", "Select", [](App& a) { a.arm("select"); }, &select_tool(), 86, false},
      {"\u21B6", "Undo", [](App& a) { a.undo(); }, nullptr, 86, false},
      {"\u21B7", "Redo", [](App& a) { a.redo(); }, nullptr, 86, false},
      {"T", "Text Box", [](App& a) { a.arm("textbox"); }, &text_box_tool(), 86, true},
      {"\u270E", "Draw", [](App& a) { a.arm("draw"); }, &draw_tool(), 86, false},
      {"\u25B0", "Highlight", [](App& a) { a.arm("highlight"); }, &highlight_tool(), 86, false},
      {"\u3030", "Signature", [](App& a) { a.make_sig(); }, &signature_tool(), 86, false},
      {"\u2611", "Checkbox", [](App& a) { a.arm("check"); }, &check_tool(), 86, false},
      {"\u25A7", "Form Fields", [](App& a) { a.forms(); }, nullptr, 86, false},
      {"\u25A0", "Redact", [](App& a) { a.arm("redactmark"); }, &redaction_tool(), 86, true},
      {"\u25A3", "Apply Redactions", [](App& a) { a.apply_redactions(); }, nullptr, 106, false},
      {"\u2212", "Zoom Out", [](App& a) { a.zoom_out(); }, nullptr, 86, false},
      {"100", "100%", [](App& a) { a._set_zoom(1.0); }, nullptr, 86, false},
      {"\uFF0B", "Zoom In", [](App& a) { a.zoom_in(); }, nullptr, 86, false},
      {"\u2194", "Fit Width", [](App& a) { a.fit_width(); }, nullptr, 86, false},
      {"\u25A1", "Fit Page", [](App& a) { a.fit_page(); }, nullptr, 86, false},
      {"\u21BA", "Rotate Left", [](App& a) { a.rotate(-90); }, nullptr, 86, false},
      {"\u21BB", "Rotate Right", [](App& a) { a.rotate(90); }, nullptr, 86, false},
      {"\u25C7", "Sanitize", [](App& a) { a.sanitize(); }, nullptr, 86, false},
      {"\u25A3", "Protect", [](App& a) { a.protect(); }, nullptr, 86, false},
      {"\u25A5", "Delete Page", [](App& a) { a.delete_page(); }, nullptr, 86, false},
  };
  return entries;
}

std::vector<ButtonSlot> toolbar_slots(const std::vector<int>& widths, int toolbar_width, int* rows,
                                      int row_height) {
  std::vector<ButtonSlot> slots;
  int x = 0, row = 0;
  for (int w : widths) {
    const int need = w + 2;
    if (x > 0 && x + need > toolbar_width) {
      ++row;
      x = 0;
    }
    slots.push_back({x + 1, row * row_height + 3});
    x += need;
  }
  if (rows) *rows = widths.empty() ? 1 : row + 1;
  return slots;
}

}  // namespace paperwren
