#pragma once

#include <optional>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <utility>
#include <vector>

class QPDF;

namespace paperwren {

// Whether an entry counts as present: not null, not an empty string, array or dictionary, not
// false and not the number 0.
bool is_non_empty(QPDFObjectHandle value);

// The entry `key` of `dict` when it is non-empty.
std::optional<QPDFObjectHandle> non_empty_entry(QPDFObjectHandle dict, const std::string& key);

// A value as text: a name keeps its slash, a string is decoded, a number is written out, a
// stream is read as the text it holds.
std::string text_form(QPDFObjectHandle value);
// A field's value as text: as text_form, except that the chosen values of a multiple-selection
// list (an array) are one per line.
std::string field_value_text(QPDFObjectHandle value);

bool is_widget(QPDFObjectHandle annotation);

// The field a widget reports: its /Parent when that is a non-empty dictionary, else itself.
QPDFObjectHandle widget_field_node(QPDFObjectHandle widget);
// The field node's /T, else the widget's own /T.
std::optional<QPDFObjectHandle> widget_field_name(QPDFObjectHandle widget);
std::string widget_field_type(QPDFObjectHandle widget);
std::string widget_field_value(QPDFObjectHandle widget);

// The terminal field a widget belongs to: the widget itself when it carries a /T (a field
// merged with its widget), else its /Parent when that is a non-empty dictionary, else itself.
QPDFObjectHandle terminal_field(QPDFObjectHandle widget);
// The name a widget is known by everywhere: the fully qualified name of its terminal field; none
// when that field has neither /T nor /TM.
std::optional<std::string> widget_name(QPDFObjectHandle widget);
// The first non-empty `key` on the widget's terminal field or one of its ancestors, else on the
// widget itself: field type, value and flags are inherited down the field tree.
std::optional<QPDFObjectHandle> inherited_entry(QPDFObjectHandle widget, const std::string& key);
// The field flags (/Ff) of a widget's field; 0 when none.
long long widget_field_flags(QPDFObjectHandle widget);

// A button widget's on-state: the first key of its normal appearances (/AP /N) other than
// /Off; "/Yes" when there is none.
std::string button_on_state(QPDFObjectHandle widget);

// /Ff bits of text fields.
inline constexpr long long FIELD_MULTILINE = 1LL << 12;
inline constexpr long long FIELD_PASSWORD = 1LL << 13;
// /Ff bits of buttons.
inline constexpr long long FIELD_RADIO = 1LL << 15;
inline constexpr long long FIELD_PUSHBUTTON = 1LL << 16;
// /Ff bit of choice fields.
inline constexpr long long FIELD_MULTISELECT = 1LL << 21;

// A push button (Print, Reset, Submit): it runs an action and holds no value, so it is neither
// listed nor filled.
bool is_push_button(QPDFObjectHandle widget);
// A value as a text field or a choice field stores it: the chosen values of a list that allows
// several (one per line of `value`) as an array of strings when there are more than one, else
// the text itself.
QPDFObjectHandle stored_value(QPDFObjectHandle widget, const std::string& value);
// A button that is neither a push button nor part of a radio group.
bool is_check_box(QPDFObjectHandle widget);

// Whether a field-tree node is a field of its own: none of its kids carries a name.
bool is_terminal_field(QPDFObjectHandle node);

// A field's fully qualified name: its /TM when it has one, else its parent's qualified name,
// ".", and its own /T. Fails on a /Parent cycle.
std::string qualified_name(QPDFObjectHandle field);

// Every node of the form's field tree that has a /T or /TM, depth first, with its qualified
// name; none when the document has no form dictionary. Fails on a cycle in the tree.
std::optional<std::vector<std::pair<std::string, QPDFObjectHandle>>> field_tree(QPDF& pdf);

}  // namespace paperwren
