/*
 * Builds, on first use, the ordered table of toolbar entries: file and edit actions, the pointer
 * tools, one button per rectangle kind that has a mode, then forms, redaction, zoom and page
 * commands. Each entry pairs a caption with an action on the App and, for tools, the Tool it arms;
 * plain commands have a null tool. The table lives in a function-local static filled by a lambda,
 * so every call returns the same vector.
 */
#include "app/toolbar_table.hpp"

#include <utility>

#include "app/app.hpp"
#include "app/model/rect_kind_looks.hpp"
#include "app/tools/document_command.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

// The pointer tools, one file each under app/tools/; the document commands the rows name are
// declared with their runner.
const Tool& select_tool();
const Tool& text_box_tool();
const Tool& draw_tool();
const Tool& signature_tool();
const Tool& check_tool();
const Tool& redaction_tool();
// The tool of a rectangle kind that has a mode.
const Tool& rect_mark_tool(RectKind kind);

namespace {

// A button that runs the document command `command`.
std::function<void(App&)> runs(DocumentCommand command) {
  // The command is moved into the lambda, so each button owns its own copy and runs it anew on
  // each press.
  return [command = std::move(command)](App& a) { run_document_command(a, command); };
}

// A button for each rectangle kind that has a tool in the window, in the table's order.
void add_rect_mark_buttons(std::vector<ToolbarEntry>& entries) {
  for (const auto& row : RECT_KIND_LOOKS) {
    // Kinds with a null mode have no tool in the window and get no button.
    if (!row.mode) continue;
    // Copied into a std::string so the lambda owns the text rather than a pointer into the row.
    const std::string mode = row.mode;
    entries.push_back({row.glyph, row.title, [mode](App& a) { a.arm(mode); },
                       &rect_mark_tool(row.kind), 86, false});
  }
}

}  // namespace

const std::vector<ToolbarEntry>& toolbar_entries() {
  // The lambda runs once, on the first call; the language makes that initialization happen once
  // even if several threads call at the same time.
  static const std::vector<ToolbarEntry> entries = [] {
    std::vector<ToolbarEntry> made{
        {"\U0001F4C2", "Open", [](App& a) { a.open(); }, nullptr, 86, false},
        {"\u25A3", "Save", [](App& a) { a.save(); }, nullptr, 86, false},
        {"\u25A4", "Save As", [](App& a) { a.saveas(); }, nullptr, 86, false},
        {"\u2196", "Select", [](App& a) { a.arm("select"); }, &select_tool(), 86, false},
        {"\u21B6", "Undo", [](App& a) { a.undo(); }, nullptr, 86, false},
        {"\u21B7", "Redo", [](App& a) { a.redo(); }, nullptr, 86, false},
        {"T", "Text Box", [](App& a) { a.arm("textbox"); }, &text_box_tool(), 86, true},
        {"\u270E", "Draw", [](App& a) { a.arm("draw"); }, &draw_tool(), 86, false},
    };
    // The rectangle-kind buttons sit between Draw and Signature, in the order of RECT_KIND_LOOKS.
    add_rect_mark_buttons(made);
    const std::vector<ToolbarEntry> after{
        {"\u3030", "Signature", [](App& a) { a.make_sig(); }, &signature_tool(), 86, false},
        {"\u2611", "Checkbox", [](App& a) { a.arm("check"); }, &check_tool(), 86, false},
        {"\u25A7", "Form Fields", [](App& a) { a.forms(); }, nullptr, 86, false},
        {"\u25A0", "Redact", [](App& a) { a.arm("redactmark"); }, &redaction_tool(), 86, true},
        {"\u25A3", "Apply Redactions", runs(apply_redactions_command()), nullptr, 106, false},
        {"\u2212", "Zoom Out", [](App& a) { a.zoom_out(); }, nullptr, 86, false},
        {"100", "100%", [](App& a) { a._set_zoom(1.0); }, nullptr, 86, false},
        {"\uFF0B", "Zoom In", [](App& a) { a.zoom_in(); }, nullptr, 86, false},
        {"\u2194", "Fit Width", [](App& a) { a.fit_width(); }, nullptr, 86, false},
        {"\u25A1", "Fit Page", [](App& a) { a.fit_page(); }, nullptr, 86, false},
        {"\u21BA", "Rotate Left", runs(rotate_command(-90)), nullptr, 86, false},
        {"\u21BB", "Rotate Right", runs(rotate_command(90)), nullptr, 86, false},
        {"\u25C7", "Sanitize", runs(sanitize_command()), nullptr, 86, false},
        {"\u25A3", "Protect", [](App& a) { write_protected_copy(a); }, nullptr, 86, false},
        {"\u25A5", "Delete Page", runs(delete_page_command()), nullptr, 86, false},
    };
    // Appended after the rectangle-kind buttons, keeping the order the toolbar shows.
    made.insert(made.end(), after.begin(), after.end());
    return made;
  }();
  // A reference to the static, valid for the rest of the program.
  return entries;
}

}  // namespace paperwren
