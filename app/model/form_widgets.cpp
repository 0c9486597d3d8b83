/*
 * Turns form field names and widget data into what the Fill Form window shows and writes.
 * display_name tidies a name; field_label picks a field's label from its /TU or the last part of
 * its name and passes it through display_name; field_labels runs field_label over a whole form and
 * then sets apart labels that collide. The check box helpers decide which value a click writes,
 * and widget_at maps widget rectangles through a page transform to find the one under the pointer.
 * No state is kept between calls.
 */
#include "app/model/form_widgets.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace paperwren {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes of multi-byte UTF-8 characters continue a run of letters unchanged, so accented names
// keep their case.
bool continues_word(char c) { return is_ascii_letter(c) || static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

std::string display_name(const std::string& name) {
  std::string s = name;
  std::replace(s.begin(), s.end(), '_', ' ');
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  // A name made only of underscores or whitespace shows as an empty string.
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  s = s.substr(first, last - first + 1);
  bool in_word = false;
  // Each ASCII letter is upper-cased at the start of a run and lower-cased inside one; digits and
  // spaces end a run, so "page2field" shows as "Page2Field".
  for (char& c : s) {
    if (is_ascii_letter(c)) {
      c = in_word ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                  : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    in_word = continues_word(c);
  }
  return s;
}

std::string field_label(const FormFieldInfo& field) {
  const auto blank = [](const std::string& s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
  };
  if (!blank(field.user_name)) return field.user_name;
  std::string part = field.name;
  if (const auto dot = part.rfind('.'); dot != std::string::npos) part = part.substr(dot + 1);
  // Indices are a bracketed run of digits; other brackets are part of the name.
  std::string bare;
  // A bracket opens an index only when one or more digits and then "]" follow it: "[0]" and "[12]"
  // are dropped, while "[]", "[a]" or an unclosed "[3" stay as written.
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '[') {
      size_t j = i + 1;
      while (j < part.size() && std::isdigit(static_cast<unsigned char>(part[j]))) ++j;
      if (j > i + 1 && j < part.size() && part[j] == ']') {
        i = j;
        continue;
      }
    }
    bare += part[i];
  }
  const std::string shown = display_name(bare);
  // When nothing is left, as for "x.[0]", the whole name is shown instead, giving "X.[0]".
  return shown.empty() ? display_name(field.name) : shown;
}

std::vector<std::string> field_labels(const std::vector<FormFieldInfo>& fields) {
  std::vector<std::string> labels;
  labels.reserve(fields.size());
  std::map<std::string, std::vector<size_t>> alike;
  for (size_t i = 0; i < fields.size(); ++i) {
    labels.push_back(field_label(fields[i]));
    alike[labels.back()].push_back(i);
  }
  // Groups are keyed by the label text, and each group holds its indices in field order, which the
  // "k of n" numbering follows.
  for (const auto& [label, members] : alike) {
    if (members.size() < 2) continue;
    // On-states tell the fields apart only when each field has one of its own.
    std::set<std::string> states;
    for (const size_t i : members) {
      const auto& on = fields[i].on_values;
      // The scan stops at the first member that is not a button with a single on-state of at least
      // two characters, which leaves too few states; two members that share a state also leave too
      // few, so on-states /Single, /Married, /Single give "(1 of 3)" through "(3 of 3)".
      if (fields[i].type != "/Btn" || on.size() != 1 || on.front().size() < 2) break;
      states.insert(on.front());
    }
    const bool by_state = states.size() == members.size();
    for (size_t k = 0; k < members.size(); ++k) {
      const size_t i = members[k];
      labels[i] = label + " (" +
                  (by_state ? fields[i].on_values.front().substr(1)
                            : std::to_string(k + 1) + " of " + std::to_string(members.size())) +
                  ")";
    }
  }
  return labels;
}

std::string field_label_of(const std::vector<FormFieldInfo>& fields, const std::string& name) {
  // The whole list is labelled because a field's label depends on its neighbours; the first field
  // with a matching name gives the answer.
  const auto labels = field_labels(fields);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == name) return labels[i];
  }
  FormFieldInfo alone;
  alone.name = name;
  return field_label(alone);
}

bool is_unchecked(const std::string& value) {
  return value.empty() || value == "/Off" || value == "Off";
}

std::string toggled_value(const FormWidgetInfo& widget) {
  if (!is_unchecked(widget.value)) return "/Off";
  // An off box with no on-state of its own is written as "/Yes".
  return widget.on_value.empty() ? "/Yes" : widget.on_value;
}

std::string clicked_button_value(const std::vector<FormWidgetInfo>& widgets, size_t index) {
  // at() throws std::out_of_range for an index past the end of the list.
  const FormWidgetInfo& clicked = widgets.at(index);
  // A sibling with the same name but another on-state, whose on-state equals the clicked widget's
  // current value, means the group holds that sibling's choice. For example, with buttons /S and
  // /M of one group holding /S, a click on M writes "/M", while a click on S finds no such sibling
  // and toggles to "/Off".
  const bool other_chosen = std::any_of(widgets.begin(), widgets.end(), [&](const auto& w) {
    return w.name == clicked.name && w.on_value != clicked.on_value && w.on_value == clicked.value;
  });
  return other_chosen ? clicked.on_value : toggled_value(clicked);
}

std::optional<size_t> widget_at(const std::vector<FormWidgetInfo>& widgets,
                                const Matrix& user_to_display, const PagePoint& p) {
  // Walking from the end makes the last listed widget win where several contain the point.
  for (size_t i = widgets.size(); i-- > 0;) {
    const auto& r = widgets[i].rect;
    // A rect needs four numbers, read as two opposite corners; a shorter one is skipped.
    if (r.size() < 4) continue;
    // The page turns only by quarter turns, so the mapped corners still bound an upright box.
    double x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    bool first = true;
    for (const auto& [ux, uy] : {std::pair{r[0], r[1]}, {r[0], r[3]}, {r[2], r[1]}, {r[2], r[3]}}) {
      const auto [dx, dy] = user_to_display.apply(ux, uy);
      // Taking min and max over all four mapped corners means neither the corner order nor any
      // flip in the map matters.
      x_lo = first ? dx : std::min(x_lo, dx);
      x_hi = first ? dx : std::max(x_hi, dx);
      y_lo = first ? dy : std::min(y_lo, dy);
      y_hi = first ? dy : std::max(y_hi, dy);
      first = false;
    }
    // A hair of tolerance keeps a click on the border line a hit despite rounding in the map.
    constexpr double EPS = 1e-9;
    if (p.x >= x_lo - EPS && p.x <= x_hi + EPS && p.y >= y_lo - EPS && p.y <= y_hi + EPS) return i;
  }
  return std::nullopt;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  // A separator goes in only once `out` holds text, so leading empty parts add nothing.
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace paperwren
