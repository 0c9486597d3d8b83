#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/form_info.hpp"
#include "platform/geometry.hpp"

namespace paperwren {

// A field name as the window shows it: "_" as spaces, trimmed, each run of letters capitalised
// ("first_name" shows as "First Name").
std::string display_name(const std::string& name);

// A field's label in the Fill Form list: its own name for people (/TU) when it has one, else the
// last part of its name without "[0]"-style indices, as display_name shows it
// ("form[0].Page1[0].F1 01[0]" shows as "F1 01").
std::string field_label(const FormFieldInfo& field);

// The labels of a form's fields, one per field in order: field_label, except that fields whose
// labels would read alike (sibling check boxes named "c1_1[0]", "c1_1[1]", ... as form designers
// name them) are told apart by their on-state names where each has its own ("C1 1 (Single)"),
// else by their positions ("C1 1 (2 of 7)").
std::vector<std::string> field_labels(const std::vector<FormFieldInfo>& fields);

// The label of the field `name` among `fields`, as field_labels gives it; a name the list lacks
// is labelled from the name alone.
std::string field_label_of(const std::vector<FormFieldInfo>& fields, const std::string& name);

// Whether a check box value counts as off: empty, "/Off" or "Off".
bool is_unchecked(const std::string& value);

// The value a click writes into a check box widget: its on-state when it is off, else "/Off".
std::string toggled_value(const FormWidgetInfo& widget);

// The value a click on button `index` of `widgets` writes: a button of a radio group whose value
// names another button's state is chosen (its own on-state); otherwise the button toggles.
std::string clicked_button_value(const std::vector<FormWidgetInfo>& widgets, size_t index);

// The index of the widget under `p` (page coordinates as shown), or none. `user_to_display` maps
// the page's PDF user space to display points, so rotated and cropped pages hit where the widgets
// are drawn. Bounds are inclusive; of overlapping widgets the one listed last wins.
std::optional<size_t> widget_at(const std::vector<FormWidgetInfo>& widgets,
                                const Matrix& user_to_display, const PagePoint& p);

// The parts with `separator` between them (for field-name lists in messages).
std::string join(const std::vector<std::string>& parts, const std::string& separator);

}  // namespace paperwren
