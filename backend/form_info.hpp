#pragma once

#include <optional>
#include <string>
#include <vector>

namespace paperwren {

// A field type name as found in /FT: "/Tx", "/Btn", "/Ch", "/Sig", or empty when none.
using FieldTypeName = std::string;

// One field of the document's form: a terminal field under its fully qualified name.
struct FormFieldInfo {
  std::string name;
  std::string value;
  FieldTypeName type;
  // First page with a widget whose widget field name equals `name`.
  std::optional<int> page;
  // For a button field: the distinct on-states of its widgets in the order met (one for a check
  // box, one per button for a radio group).
  std::vector<std::string> on_values = {};
  // A password field, whose value is never shown in clear.
  bool password = false;
  // The field's name for people (/TU), empty when it has none.
  std::string user_name = {};
  // A text field of several lines (/Ff bit 13).
  bool multiline = false;
  friend bool operator==(const FormFieldInfo&, const FormFieldInfo&) = default;
};

// One widget annotation placed on a page.
struct FormWidgetInfo {
  std::string name;
  std::string value;
  FieldTypeName type;
  int page = 0;
  // /Rect as stored, in PDF user space.
  std::vector<double> rect;
  // A check box's on-state; "/Yes" when none is found and for other types.
  std::string on_value = "/Yes";
  // A password field, whose value is never shown in clear.
  bool password = false;
  // A push button, which runs a form action instead of holding a value.
  bool push_button = false;
  friend bool operator==(const FormWidgetInfo&, const FormWidgetInfo&) = default;
};

}  // namespace paperwren
