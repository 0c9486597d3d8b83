#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/look.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// A box with the tick in it follows the pointer; the tick goes where the gesture ends.
class CheckGesture final : public PageMarkGesture {
 public:
  CheckGesture(App& app, const PagePoint& start) : PageMarkGesture(app, start) { preview(start); }

  void drag(const PagePoint& at) override { preview(at); }

 protected:
  PageChange commit(const PagePoint& at) override {
    return app_.commit_gesture(
        "Checkbox", [&](PDFBackend& engine) { engine.add_check(app_.page(), at.x, at.y); });
  }

 private:
  // The box centred on the pointer.
  void preview(const PagePoint& at) {
    const auto [x, y] = app_.canvas_xy(at);
    const std::string box = app_.page_canvas().create_rectangle(
        x - 12, y - 12, x + 12, y + 12, {{"-outline", look::ACCENT}, {"-width", "2"}});
    const std::string tick = app_.page_canvas().create_line(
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

  std::unique_ptr<Gesture> press(App& app, const PagePoint& at) const override {
    return std::make_unique<CheckGesture>(app, at);
  }
};

}  // namespace

const Tool& check_tool() {
  static const CheckTool tool;
  return tool;
}

}  // namespace paperwren
