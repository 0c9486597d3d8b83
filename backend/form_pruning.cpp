#include "backend/form_pruning.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>
#include <string>

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// Bounds the walks up a /Parent chain that a damaged file can make cyclic.
constexpr int kMaxDepth = 64;

// Annotation flags under which a widget shows nothing.
constexpr long long kHiddenFlag = 2;
constexpr long long kNoViewFlag = 32;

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
  for (int depth = 0; depth < kMaxDepth && field.isDictionary(); ++depth) {
    Handle type = field.getKey("/FT");
    if (type.isName()) return type.getName();
    field = field.getKey("/Parent");
  }
  return {};
}

bool shows_its_value(Handle widget) {
  Handle flags = widget.getKey("/F");
  const long long f = flags.isInteger() ? flags.getIntValue() : 0;
  return (f & (kHiddenFlag | kNoViewFlag)) == 0;
}

class ValueSettler {
 public:
  explicit ValueSettler(std::set<QPDFObjGen> on_pages) : on_pages_(std::move(on_pages)) {}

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

  std::set<QPDFObjGen> on_pages_;
};

}  // namespace

void detach_widgets(QPDF& pdf, const std::vector<Handle>& widgets) {
  Handle form = pdf.getRoot().getKey("/AcroForm");
  if (!form.isDictionary()) return;
  Handle fields = form.getKey("/Fields");
  std::set<QPDFObjGen> leaving;
  for (const auto& widget : widgets) {
    if (widget.isIndirect()) leaving.insert(widget.getObjGen());
  }
  std::vector<Handle> removed;
  std::vector<Handle> touched;
  for (const auto& widget : widgets) {
    Handle node = widget;
    for (int depth = 0; depth < kMaxDepth && node.isDictionary(); ++depth) {
      Handle parent = node.getKey("/Parent");
      if (!parent.isDictionary()) {
        if (remove_from(fields, node)) removed.push_back(node);
        break;
      }
      Handle kids = parent.getKey("/Kids");
      if (remove_from(kids, node)) removed.push_back(node);
      if (kids.isArray() && kids.getArrayNItems() > 0) {
        // A widget without a name of its own belongs to `parent`, which keeps other widgets.
        if (depth == 0 && !node.hasKey("/T")) touched.push_back(parent);
        break;
      }
      node = parent;
    }
  }

  // Only fields that keep widgets elsewhere need their values settled; most removals have none.
  if (!touched.empty()) {
    std::set<QPDFObjGen> on_pages;
    for (auto& page : pdf.getAllPages()) {
      for (auto& annot : QPDFPageObjectHelper(page).getAnnotations()) {
        const QPDFObjGen og = annot.getObjectHandle().getObjGen();
        if (!leaving.count(og)) on_pages.insert(og);
      }
    }
    ValueSettler settler(std::move(on_pages));
    std::set<QPDFObjGen> settled;
    for (auto& field : touched) {
      if (!field.isIndirect() || settled.insert(field.getObjGen()).second) settler.settle(field);
    }
  }
  // A field that left would still be written through the calculation order.
  Handle order = form.getKey("/CO");
  for (auto& field : removed) remove_from(order, field);
}

void drop_xfa(QPDF& pdf) {
  Handle root = pdf.getRoot();
  Handle form = root.getKey("/AcroForm");
  if (form.isDictionary()) form.removeKey("/XFA");
  root.removeKey("/NeedsRendering");
}

}  // namespace paperwren
