#include "app/tools/redaction_tool.hpp"

#include "app/app.hpp"
#include "app/properties_panel.hpp"
#include "app/theme.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

std::string draw_redaction_mark(App& app, const PageRect& r) {
  const auto [x1, y1] = app.canvas_xy({r.x1, r.y1});
  const auto [x2, y2] = app.canvas_xy({r.x2, r.y2});
  return app.page_canvas().create_rectangle(x1, y1, x2, y2,
                                            {{"-outline", ACCENT},
                                             {"-width", "3"},
                                             {"-fill", "#441116"},
                                             {"-stipple", "gray25"},
                                             {"-tags", "pending_redaction"}});
}

void draw_pending_redactions(App& app) {
  for (const auto& r : app.session().redactions().for_page(app.page())) draw_redaction_mark(app, r);
}

namespace {

// A rectangle recorded for Apply Redactions; the work copy is not touched until then.
class RedactionTool final : public Tool {
 public:
  const char* mode() const override { return "redactmark"; }
  const char* title() const override { return "Redact"; }
  const char* cursor() const override { return "crosshair"; }

  void panel(PropertiesPanel& panel, App& app) const override {
    panel.heading("SECURE REDACTION", "12 5");
    panel.frame()
        .child("label", "note",
               {{"-text",
                 "Drag over sensitive content. The red preview is only a mark until Apply "
                 "Redactions is used."},
                {"-bg", look::PROPS_BG},
                {"-fg", "#cbd4da"},
                {"-wraplength", "275"},
                {"-justify", "left"}})
        .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", "0 10"}});
    panel.frame()
        .child(
            "button", "apply",
            {{"-text", "APPLY REDACTIONS"},
             {"-command", tk::command_script(panel.commands(), [&app] { app.apply_redactions(); })},
             {"-bg", ACCENT},
             {"-fg", "white"},
             {"-bd", "0"},
             {"-pady", "9"},
             {"-font", "{Segoe UI} 9 bold"}})
        .pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", "0 12"}});
  }

  void drag(App& app, const PagePoint& start, const PagePoint& at) const override {
    preview_rectangle(
        app, start, at,
        {{"-fill", "#5b1117"}, {"-outline", ACCENT}, {"-width", "3"}, {"-stipple", "gray25"}});
  }

  void release(App& app, const PagePoint& start, const PagePoint& at) const override {
    app.session().mark_redaction(app.page(), {start.x, start.y, at.x, at.y});
    app.set_status("Redaction marked on page " + std::to_string(app.page() + 1) +
                   ". Apply Redactions permanently removes it.");
    app.clear_preview();
    app.render();
    // The mark just recorded is also the live preview, removed by the next press or arming;
    // the render above keeps every pending mark of the page drawn.
    app.show_preview({draw_redaction_mark(app, {start.x, start.y, at.x, at.y})});
  }
};

}  // namespace

const Tool& redaction_tool() {
  static const RedactionTool tool;
  return tool;
}

}  // namespace paperwren
