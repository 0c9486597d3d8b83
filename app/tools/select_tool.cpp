#include "app/app.hpp"
#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// Pointing without a mark: a press on a form widget fills its field.
class SelectTool final : public Tool {
 public:
  const char* mode() const override { return "select"; }
  const char* title() const override { return "Select"; }
  bool fills_forms() const override { return true; }
  bool gestures() const override { return false; }

  void press(App& app, const PagePoint&) const override {
    app.set_status("Selection/move editing is reserved for the next object-editing pass.");
  }
};

}  // namespace

const Tool& select_tool() {
  static const SelectTool tool;
  return tool;
}

}  // namespace paperwren
