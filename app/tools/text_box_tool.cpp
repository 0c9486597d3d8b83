#include <algorithm>
#include <cmath>
#include <memory>

#include "app/look.hpp"
#include "app/model/hex_color.hpp"
#include "app/properties_panel.hpp"
#include "app/tool_settings.hpp"
#include "app/tools/text_boxes.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// The text tool's own colour ("Text Color"), apart from the ink's.
void choose_text_color(ToolContext& context) {
  ToolSettings& settings = context.settings();
  const auto chosen =
      context.dialogs().choose_color(to_hex_color(settings.text_color()), "Choose Text Color");
  if (!chosen) return;
  if (const auto color = parse_hex_color(*chosen)) settings.set_text_color(*color);
}

// The box from the press to the pointer; its release opens the Add Text dialog.
class TextBoxGesture final : public Gesture {
 public:
  using Gesture::Gesture;

  void drag(const PagePoint& at) override {
    preview_rectangle(at,
                      {{"-outline", look::TEXT_BOX_PREVIEW}, {"-width", "2"}, {"-dash", "5 3"}});
  }

  // Opens the dialog and hands over to Select, which the toolbar and the cursor then show; the
  // text reaches the page when the dialog is confirmed.
  void release(const PagePoint& at) override {
    const double x1 = start().x, y1 = start().y, x2 = at.x, y2 = at.y;
    clear_preview();
    if (std::abs(x2 - x1) < 8 || std::abs(y2 - y1) < 8) {
      context_.set_status("Text Box: drag a larger rectangle.");
      return;
    }
    context_.arm("select");
    context_.rebuild_properties();
    open_text_editor(context_, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1),
                     std::abs(y2 - y1));
  }
};

// A dragged rectangle that opens the Add Text dialog for a box of that size.
class TextBoxTool final : public Tool {
 public:
  const char* mode() const override { return "textbox"; }
  const char* title() const override { return "Text Box"; }
  const char* cursor() const override { return "crosshair"; }

  void panel(PropertiesPanel& panel, ToolContext& context) const override {
    panel.label("Font", 0);
    // The menu works on the window's one family variable, so a family chosen earlier is what the
    // new menu shows.
    const std::string menu = panel.frame().path() + ".font";
    std::vector<std::string> words{"tk_optionMenu", menu,
                                   context.settings().font_family_var().name()};
    words.insert(words.end(), std::begin(defaults::FONT_FAMILIES),
                 std::end(defaults::FONT_FAMILIES));
    panel.tk().call(words);
    tk::Widget font(&panel.tk(), menu);
    font.configure(look::flat_button(look::BUTTON_BG, look::TEXT));
    font.grid({{"-row", "0"}, {"-column", "1"}, {"-sticky", "ew"}, {"-padx", "8"}});
    panel.label("Size", 1);
    panel.spinbox("size", defaults::TEXT_SIZE_MIN, defaults::TEXT_SIZE_MAX,
                  context.settings().text_size_var(), 1);
    panel.label("Text Color", 2);
    panel.color_button([&context] { choose_text_color(context); }, 2);
    panel.grid_note("Drag a text box on the page, then type.", 3, true);
  }

  std::unique_ptr<Gesture> press(ToolContext& context, const PagePoint& at) const override {
    return std::make_unique<TextBoxGesture>(context, at);
  }
};

}  // namespace

const Tool& text_box_tool() {
  static const TextBoxTool tool;
  return tool;
}

}  // namespace paperwren
