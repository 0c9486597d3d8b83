#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include <optional>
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

// A value as text: a name keeps its slash, a string is decoded, a number is written out.
std::string text_form(QPDFObjectHandle value);

bool is_widget(QPDFObjectHandle annotation);

// The field a widget reports: its /Parent when that is a non-empty dictionary, else itself.
QPDFObjectHandle widget_field_node(QPDFObjectHandle widget);
// The field node's /T, else the widget's own /T.
std::optional<QPDFObjectHandle> widget_field_name(QPDFObjectHandle widget);
std::string widget_field_type(QPDFObjectHandle widget);
std::string widget_field_value(QPDFObjectHandle widget);

// A field's fully qualified name: its /TM when it has one, else its parent's qualified name,
// ".", and its own /T. Fails on a /Parent cycle.
std::string qualified_name(QPDFObjectHandle field);

// Every node of the form's field tree that has a /T or /TM, depth first, with its qualified
// name; none when the document has no form dictionary. Fails on a cycle in the tree.
std::optional<std::vector<std::pair<std::string, QPDFObjectHandle>>> field_tree(QPDF& pdf);

}  // namespace paperwren
