#include "app/tools/redaction_tool.hpp"

#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/look.hpp"
#include "app/properties_panel.hpp"
#include "app/tools/tool.hpp"
#include "app/ui_scale.hpp"

namespace paperwren {

std::string draw_redaction_mark(App& app, const PageRect& r) {
  const auto [x1, y1] = app.canvas_xy({r.x1, r.y1});
  const auto [x2, y2] = app.canvas_xy({r.x2, r.y2});
  return app.page_canvas().create_rectangle(x1, y1, x2, y2,
                                            {{"-outline", look::ACCENT},
                                             {"-width", "3"},
                                             {"-fill", look::REDACTION_PENDING_FILL},
                                             {"-stipple", "gray25"},
                                             {"-tags", "pending_redaction"}});
}

void draw_pending_redactions(App& app) {
  for (const auto& r : app.session().redactions().for_page(app.page())) draw_redaction_mark(app, r);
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
    const PageRect mark{start().x, start().y, at.x, at.y};
    app_.session().mark_redaction(app_.page(), mark);
    app_.set_status("Redaction marked on page " + std::to_string(app_.page() + 1) +
                    ". Apply Redactions permanently removes it.");
    clear_preview();
    app_.render();
    // The mark just recorded is also the live preview, removed by the next press or arming;
    // the render above keeps every pending mark of the page drawn.
    show({draw_redaction_mark(app_, mark)});
  }
};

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
                {"-fg", look::PROPS_LABEL_FG},
                {"-wraplength", std::to_string(scaled(app.tk(), 275))},
                {"-justify", "left"}})
        .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", "0 10"}});
    panel.frame()
        .child(
            "button", "apply",
            {{"-text", "APPLY REDACTIONS"},
             {"-command", tk::command_script(panel.commands(), [&app] { app.apply_redactions(); })},
             {"-bg", look::ACCENT},
             {"-fg", look::ON_ACCENT},
             {"-bd", "0"},
             {"-pady", "9"},
             {"-font", look::ui_font(9, "bold")}})
        .pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", "0 12"}});
  }

  std::unique_ptr<Gesture> press(App& app, const PagePoint& at) const override {
    return std::make_unique<RedactionGesture>(app, at);
  }
};

}  // namespace

const Tool& redaction_tool() {
  static const RedactionTool tool;
  return tool;
}

}  // namespace paperwren
