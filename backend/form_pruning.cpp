#include "backend/form_pruning.hpp"

#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>
#include <string>

#include "backend/form_names.hpp"
#include "backend/pdf_tree_depth.hpp"

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// Annotation flags under which a widget shows nothing.
constexpr long long HIDDEN_FLAG = 2;
constexpr long long NO_VIEW_FLAG = 32;

// Removes every element referring to `node` from `array`; says whether one was found.
bool remove_from(Handle array, Handle node) {
  if (!array.isArray() || !node.isIndirect()) return false;
  bool found = false;
  for (int i = array.getArrayNItems() - 1; i >= 0; --i) {
    if (array.getArrayItem(i).getObjGen() == node.getObjGen()) {
      array.eraseItem(i);
      found = true;
    }
  }
  return found;
}

// The field type, which a kid inherits from its ancestors.
std::string field_type(Handle field) {
  for (int depth = 0; depth < MAX_PDF_TREE_DEPTH && field.isDictionary(); ++depth) {
    Handle type = field.getKey("/FT");
    if (type.isName()) return type.getName();
    field = field.getKey("/Parent");
  }
  return {};
}

bool shows_its_value(Handle widget) {
  Handle flags = widget.getKey("/F");
  const long long f = flags.isInteger() ? flags.getIntValue() : 0;
  return (f & (HIDDEN_FLAG | NO_VIEW_FLAG)) == 0;
}

class ValueSettler {
 public:
  explicit ValueSettler(const std::set<QPDFObjGen>& on_pages) : on_pages_(on_pages) {}

  // `field` lost widgets; its kids without a name of their own are the widgets it has left.
  void settle(Handle field) {
    std::vector<Handle> remaining;
    std::vector<Handle> shown;
    Handle kids = field.getKey("/Kids");
    if (kids.isArray()) {
      for (auto& kid : kids.aitems()) {
        if (!kid.isDictionary() || kid.hasKey("/T")) continue;
        remaining.push_back(kid);
        if (kid.isIndirect() && on_pages_.count(kid.getObjGen()) && shows_its_value(kid)) {
          shown.push_back(kid);
        }
      }
    }
    if (field_type(field) == "/Btn") {
      settle_button(field, remaining, shown);
    } else if (shown.empty()) {
      // Hidden widgets would still carry the text in their appearances.
      for (const char* key : {"/V", "/DV", "/RV", "/I"}) {
        if (field.hasKey(key)) field.removeKey(key);
      }
      for (auto& widget : remaining) {
        for (const char* key : {"/V", "/DV", "/RV", "/AP"}) {
          if (widget.hasKey(key)) widget.removeKey(key);
        }
      }
    }
  }

 private:
  static void settle_button(Handle field, std::vector<Handle> remaining,
                            std::vector<Handle> shown) {
    std::set<std::string> states;
    for (auto widget : shown) {
      Handle normal = widget.getKey("/AP").isDictionary() ? widget.getKey("/AP").getKey("/N")
                                                          : Handle::newNull();
      if (normal.isDictionary()) {
        for (const auto& state : normal.getKeys()) states.insert(state);
      }
    }
    const Handle off = Handle::newName("/Off");
    for (const char* key : {"/V", "/DV"}) {
      Handle value = field.getKey(key);
      if (!value.isName() || value.getName() == "/Off" || states.count(value.getName())) continue;
      field.replaceKey(key, off);
      if (std::string(key) != "/V") continue;
      for (auto& widget : remaining) {
        if (widget.hasKey("/AS")) widget.replaceKey("/AS", off);
      }
    }
  }

  const std::set<QPDFObjGen>& on_pages_;
};

// The value entries that a field passes down to kids without one of their own.
constexpr const char* INHERITED_VALUES[] = {"/V", "/DV"};

// Settles the values that ancestors of a removed widget or field pass down: such a value stays
// only where a remaining widget that takes it from that ancestor shows it.
class InheritedValueSettler {
 public:
  explicit InheritedValueSettler(const std::set<QPDFObjGen>& on_pages) : on_pages_(on_pages) {}

  // `node` lost kids; it and its ancestors are looked at once each.
  void settle_from(Handle node) {
    for (int depth = 0; depth < MAX_PDF_TREE_DEPTH && node.isDictionary(); ++depth) {
      if (node.isIndirect() && !settled_.insert(node.getObjGen()).second) return;
      for (const char* key : INHERITED_VALUES) {
        if (node.hasKey(key)) settle(node, key);
      }
      node = node.getKey("/Parent");
    }
  }

 private:
  bool is_placed_widget(const Handle& node) const {
    return node.isIndirect() && on_pages_.count(node.getObjGen()) > 0;
  }

  // The widgets under `node` that take its `key`: no field or widget on the way sets its own.
  void collect_heirs(Handle node, const std::string& key, int depth, std::set<QPDFObjGen>& seen,
                     std::vector<Handle>& heirs) const {
    if (depth > MAX_PDF_TREE_DEPTH) return;
    Handle kids = node.getKey("/Kids");
    if (!kids.isArray()) return;
    for (auto& kid : kids.aitems()) {
      if (!kid.isDictionary() || kid.hasKey(key)) continue;
      if (kid.isIndirect() && !seen.insert(kid.getObjGen()).second) continue;
      if (is_placed_widget(kid) || kid.getKey("/Subtype").isNameAndEquals("/Widget")) {
        heirs.push_back(kid);
      }
      collect_heirs(kid, key, depth + 1, seen, heirs);
    }
  }

  void settle(Handle field, const std::string& key) {
    std::vector<Handle> heirs;
    std::set<QPDFObjGen> seen;
    collect_heirs(field, key, 0, seen, heirs);
    std::vector<Handle> shown;
    for (auto& widget : heirs) {
      if (is_placed_widget(widget) && shows_its_value(widget)) shown.push_back(widget);
    }
    // The type may sit below the field that holds the value.
    std::string type = field_type(field);
    if (type.empty() && !heirs.empty()) type = field_type(heirs.front());
    const bool value = key == "/V";
    if (type == "/Btn") {
      std::set<std::string> states;
      for (auto& widget : shown) {
        Handle ap = widget.getKey("/AP");
        Handle normal = ap.isDictionary() ? ap.getKey("/N") : Handle::newNull();
        if (normal.isDictionary()) {
          for (const auto& state : normal.getKeys()) states.insert(state);
        }
      }
      Handle current = field.getKey(key);
      if (!current.isName() || current.getName() == "/Off" || states.count(current.getName())) {
        return;
      }
      field.replaceKey(key, Handle::newName("/Off"));
      if (!value) return;
      for (auto& widget : heirs) {
        if (widget.hasKey("/AS")) widget.replaceKey("/AS", Handle::newName("/Off"));
      }
      return;
    }
    if (!shown.empty()) return;
    field.removeKey(key);
    if (!value) return;
    for (const char* extra : {"/RV", "/I"}) {
      if (field.hasKey(extra)) field.removeKey(extra);
    }
    // Widgets that are not shown would still carry the text in their appearances.
    for (auto& widget : heirs) {
      if (widget.hasKey("/AP")) widget.removeKey("/AP");
    }
  }

  const std::set<QPDFObjGen>& on_pages_;
  std::set<QPDFObjGen> settled_;
};

// Whether `node` or one of its ancestors holds a value that it passes down.
bool passes_a_value(Handle node) {
  for (int depth = 0; depth < MAX_PDF_TREE_DEPTH && node.isDictionary(); ++depth) {
    for (const char* key : INHERITED_VALUES) {
      if (node.hasKey(key)) return true;
    }
    node = node.getKey("/Parent");
  }
  return false;
}

// The name the user knows a leaving widget's field by; none for a nameless or damaged one.
std::optional<std::string> field_name_of(Handle widget) {
  try {
    return widget_name(widget);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<std::string> detach_widgets(QPDF& pdf, const std::vector<Handle>& widgets) {
  Handle form = pdf.getRoot().getKey("/AcroForm");
  if (!form.isDictionary()) return {};
  Handle fields = form.getKey("/Fields");
  std::set<QPDFObjGen> leaving;
  for (const auto& widget : widgets) {
    if (widget.isIndirect()) leaving.insert(widget.getObjGen());
  }
  std::vector<Handle> removed;
  std::vector<Handle> touched;
  // Fields whose kids changed, from which inherited values are settled upwards.
  std::vector<Handle> lost_kids;
  for (const auto& widget : widgets) {
    Handle node = widget;
    for (int depth = 0; depth < MAX_PDF_TREE_DEPTH && node.isDictionary(); ++depth) {
      Handle parent = node.getKey("/Parent");
      if (!parent.isDictionary()) {
        if (remove_from(fields, node)) removed.push_back(node);
        break;
      }
      Handle kids = parent.getKey("/Kids");
      if (remove_from(kids, node)) removed.push_back(node);
      if (kids.isArray() && kids.getArrayNItems() > 0) {
        // A widget without a name of its own belongs to `parent`, which keeps other widgets.
        const bool own_widget = depth == 0 && !node.hasKey("/T");
        if (own_widget) touched.push_back(parent);
        Handle from = own_widget ? parent.getKey("/Parent") : parent;
        if (passes_a_value(from)) lost_kids.push_back(from);
        break;
      }
      node = parent;
    }
  }

  // Only fields that keep widgets elsewhere need their values settled; most removals have none.
  if (!touched.empty() || !lost_kids.empty()) {
    std::set<QPDFObjGen> on_pages;
    for (auto& page : pdf.getAllPages()) {
      for (auto& annot : QPDFPageObjectHelper(page).getAnnotations()) {
        const QPDFObjGen og = annot.getObjectHandle().getObjGen();
        if (!leaving.count(og)) on_pages.insert(og);
      }
    }
    ValueSettler settler(on_pages);
    std::set<QPDFObjGen> settled;
    for (auto& field : touched) {
      if (!field.isIndirect() || settled.insert(field.getObjGen()).second) settler.settle(field);
    }
    InheritedValueSettler inherited(on_pages);
    for (auto& field : lost_kids) inherited.settle_from(field);
  }
  // A field that left would still be written through the calculation order.
  Handle order = form.getKey("/CO");
  for (auto& field : removed) remove_from(order, field);

  std::set<QPDFObjGen> gone;
  for (auto& node : removed) gone.insert(node.getObjGen());
  std::vector<std::string> names;
  std::set<std::string> named;
  for (const auto& widget : widgets) {
    Handle field = terminal_field(widget);
    if (!field.isIndirect() || !gone.count(field.getObjGen())) continue;
    auto name = field_name_of(widget);
    if (name && named.insert(*name).second) names.push_back(*name);
  }
  return names;
}

void drop_xfa(QPDF& pdf) {
  Handle root = pdf.getRoot();
  Handle form = root.getKey("/AcroForm");
  if (form.isDictionary()) form.removeKey("/XFA");
  root.removeKey("/NeedsRendering");
}

}  // namespace paperwren
