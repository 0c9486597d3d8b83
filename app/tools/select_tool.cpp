#include <memory>

#include "app/tools/tool.hpp"

namespace paperwren {

namespace {

// Pointing without a mark: a press on a form widget fills its field.
class SelectTool final : public Tool {
 public:
  const char* mode() const override { return "select"; }
  const char* title() const override { return "Select"; }
  bool fills_forms() const override { return true; }

  // A gesture that does nothing on drag or release.
  std::unique_ptr<Gesture> press(ToolContext& context, const PagePoint& at) const override {
    context.set_status("Selection/move editing is reserved for the next object-editing pass.");
    return Tool::press(context, at);
  }
};

}  // namespace

const Tool& select_tool() {
  static const SelectTool tool;
  return tool;
}

}  // namespace paperwren
