#include <memory>
#include <string>

#include "app/look.hpp"
#include "app/tools/tool.hpp"
#include "app/tools/tool_context.hpp"
#include "backend/pdf_backend.hpp"
#include "platform/tk/canvas.hpp"

namespace paperwren {

namespace {

// A box with the tick in it follows the pointer; the tick goes where the gesture ends.
class CheckGesture final : public PageMarkGesture {
 public:
  CheckGesture(ToolContext& context, const PagePoint& start) : PageMarkGesture(context, start) {
    preview(start);
  }

  void drag(const PagePoint& at) override { preview(at); }

 protected:
  std::string label() const override { return "Checkbox"; }
  void commit(PDFBackend& engine, int page, const PagePoint& at) override {
    engine.add_check(page, at.x, at.y);
  }

 private:
  // The box centred on the pointer.
  void preview(const PagePoint& at) {
    const auto [x, y] = context_.canvas_xy(at);
    const std::string box = context_.page_canvas().create_rectangle(
        x - 12, y - 12, x + 12, y + 12, {{"-outline", look::ACCENT}, {"-width", "2"}});
    const std::string tick = context_.page_canvas().create_line(
        {x - 7, y, x - 1, y + 7, x + 9, y - 8},
        {{"-fill", look::ACCENT}, {"-width", "3"}, {"-smooth", "1"}});
    show({box, tick});
  }
};

// A tick where the gesture ends.
class CheckTool final : public Tool {
 public:
  const char* mode() const override { return "check"; }
  const char* title() const override { return "Check"; }

  std::unique_ptr<Gesture> press(ToolContext& context, const PagePoint& at) const override {
    return std::make_unique<CheckGesture>(context, at);
  }
};

}  // namespace

const Tool& check_tool() {
  static const CheckTool tool;
  return tool;
}

}  // namespace paperwren
