/*
 * Draws pending redaction marks on the page canvas and provides the Redact tool. Its gesture
 * previews a stippled rectangle while dragging and, on release, records the rectangle as a pending
 * mark through the edit session. The panel's Apply Redactions button runs apply_redactions_command
 * through run_document_command. Each mark drawn here carries the pending_redaction tag, and
 * redaction_tool hands out one shared instance.
 */
#include "app/tools/redaction_tool.hpp"

#include <memory>
#include <string>

#include "app/look.hpp"
#include "app/model/edit_session.hpp"
#include "app/properties_panel.hpp"
#include "app/tools/document_command.hpp"
#include "app/tools/tool.hpp"
#include "app/ui_scale.hpp"
#include "platform/tk/canvas.hpp"

namespace paperwren {

// The corners go through the view's page-to-canvas conversion, so the mark lines up with the page
// at the current scale; the returned id lets a caller delete just this item.
std::string draw_redaction_mark(const PageView& view, const PageRect& r) {
  const auto [x1, y1] = view.canvas_xy({r.x1, r.y1});
  const auto [x2, y2] = view.canvas_xy({r.x2, r.y2});
  return view.page_canvas().create_rectangle(x1, y1, x2, y2,
                                             {{"-outline", look::ACCENT},
                                              {"-width", "3"},
                                              {"-fill", look::REDACTION_PENDING_FILL},
                                              {"-stipple", "gray25"},
                                              {"-tags", "pending_redaction"}});
}

void draw_pending_redactions(const PageView& view, const RedactionMarks& marks) {
  // for_page gives an empty list for a page with no marks, so nothing is drawn there.
  for (const auto& r : marks.for_page(view.page())) draw_redaction_mark(view, r);
}

namespace {

// The rectangle from the press to the pointer, recorded as a pending mark on release.
class RedactionGesture final : public Gesture {
 public:
  using Gesture::Gesture;

  void drag(const PagePoint& at) override {
    preview_rectangle(at, {{"-fill", look::REDACTION_PREVIEW_FILL},
                           {"-outline", look::ACCENT},
                           {"-width", "3"},
                           {"-stipple", "gray25"}});
  }

  void release(const PagePoint& at) override {
    // The rectangle keeps the press and release corners as given, in page points.
    const PageRect mark{start().x, start().y, at.x, at.y};
    const int page = context_.page();
    // The edit only records a mark, so it is flagged as not rewriting the file.
    context_.edit_document({.run =
                                [&](EditSession& session) {
                                  const PageChange change = session.mark_redaction(page, mark);
                                  // The status line shows one-based numbers: page index 0 reads as
                                  // page 1.
                                  context_.set_status("Redaction marked on page " +
                                                      std::to_string(page + 1) +
                                                      ". Apply Redactions permanently removes it.");
                                  // The drag rectangle is cleared here, before show adds the
                                  // recorded mark as the new preview.
                                  clear_preview();
                                  return change;
                                },
                            .rewrites_file = false});
    // The mark just recorded is also the live preview, removed by the next press or arming;
    // the page drawn again above keeps every pending mark of the page drawn.
    show({draw_redaction_mark(context_, mark)});
  }
};

// A rectangle recorded for Apply Redactions; the work copy is not touched until then.
class RedactionTool final : public Tool {
 public:
  const char* mode() const override { return "redactmark"; }
  const char* title() const override { return "Redact"; }
  const char* cursor() const override { return "crosshair"; }

  void panel(PropertiesPanel& panel, ToolContext& context) const override {
    panel.heading("SECURE REDACTION", "12 5");
    // The note's wrap width follows the UI scale, so it wraps at the same visual width on denser
    // screens.
    panel.frame()
        .child("label", "note",
               {{"-text",
                 "Drag over sensitive content. The red preview is only a mark until Apply "
                 "Redactions is used."},
                {"-bg", look::PROPS_BG},
                {"-fg", look::PROPS_LABEL_FG},
                {"-wraplength", std::to_string(scaled(context.tk(), 275))},
                {"-justify", "left"}})
        .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", "0 10"}});
    panel.frame()
        .child("button", "apply",
               {{"-text", "APPLY REDACTIONS"},
                {"-command", tk::command_script(panel.commands(),
                                                [&context] {
                                                  // The command holds the context by reference, so
                                                  // that context must outlive the panel's commands.
                                                  run_document_command(context,
                                                                       apply_redactions_command());
                                                })},
                {"-bg", look::ACCENT},
                {"-fg", look::ON_ACCENT},
                {"-bd", "0"},
                {"-pady", "9"},
                {"-font", look::ui_font(9, "bold")}})
        .pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", "0 12"}});
  }

  // Each press makes a new gesture, which keeps the start point until release.
  std::unique_ptr<Gesture> press(ToolContext& context, const PagePoint& at) const override {
    return std::make_unique<RedactionGesture>(context, at);
  }
};

}  // namespace

const Tool& redaction_tool() {
  static const RedactionTool tool;
  return tool;
}

}  // namespace paperwren
