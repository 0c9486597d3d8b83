#include "app/app.hpp"
#include "app/theme.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// A tick where the gesture ends.
class CheckTool final : public PageMarkTool {
 public:
  const char* mode() const override { return "check"; }
  const char* title() const override { return "Check"; }

  void press(App& app, const PagePoint& at) const override { preview(app, at); }

  void drag(App& app, const PagePoint&, const PagePoint& at) const override { preview(app, at); }

 protected:
  void commit(App& app, const PagePoint&, const PagePoint& at) const override {
    app.commit_gesture("Checkbox",
                       [&](PDFBackend& engine) { engine.add_check(app.page(), at.x, at.y); });
  }

 private:
  // A box with the tick in it, centred on the pointer.
  static void preview(App& app, const PagePoint& at) {
    const auto [x, y] = app.canvas_xy(at);
    const std::string box = app.page_canvas().create_rectangle(
        x - 12, y - 12, x + 12, y + 12, {{"-outline", ACCENT}, {"-width", "2"}});
    const std::string tick =
        app.page_canvas().create_line({x - 7, y, x - 1, y + 7, x + 9, y - 8},
                                      {{"-fill", ACCENT}, {"-width", "3"}, {"-smooth", "1"}});
    app.show_preview({box, tick});
  }
};

}  // namespace

const Tool& check_tool() {
  static const CheckTool tool;
  return tool;
}

}  // namespace paperwren
