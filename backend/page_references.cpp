#include "backend/page_references.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>
#include <string>
#include <vector>

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// Bounds the walks through objects a damaged file can link in cycles or without end.
constexpr int kMaxOutlineItems = 1'000'000;

class PageForgetter {
 public:
  PageForgetter(QPDF& pdf, Handle page) : pdf_(pdf), page_(page.getObjGen()) {}

  void run() {
    // Each step is best effort: a damaged structure keeps its dangling entries, and the nulled
    // page below still carries nothing of the page into the file.
    attempt([&] { drop_named_destinations(); });
    attempt([&] { clear_outline(); });
    attempt([&] { drop_links(); });
    attempt([&] { drop_open_action(); });
    null_page_objects();
  }

 private:
  template <class Step>
  static void attempt(Step&& step) {
    try {
      step();
    } catch (const std::exception&) {
    }
  }

  // An explicit destination array, or the /D of a destination dictionary.
  bool leads_to_page(Handle dest) const {
    if (dest.isDictionary()) dest = dest.getKey("/D");
    if (dest.isArray()) {
      return dest.getArrayNItems() > 0 && dest.getArrayItem(0).isIndirect() &&
             dest.getArrayItem(0).getObjGen() == page_;
    }
    if (dest.isString()) return dead_names_.count(dest.getUTF8Value()) > 0;
    if (dest.isName()) return dead_names_.count(dest.getName().substr(1)) > 0;
    return false;
  }

  bool action_leads_to_page(Handle action) const {
    return action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo") &&
           leads_to_page(action.getKey("/D"));
  }

  void drop_named_destinations() {
    Handle root = pdf_.getRoot();
    Handle names = root.getKey("/Names");
    if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
      QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), pdf_);
      std::vector<std::string> dead;
      for (const auto& [name, value] : tree) {
        if (leads_to_page(value)) dead.push_back(name);
      }
      for (const auto& name : dead) {
        tree.remove(name);
        dead_names_.insert(name);
      }
    }
    Handle dests = root.getKey("/Dests");
    if (dests.isDictionary()) {
      for (const auto& key : dests.getKeys()) {
        if (!leads_to_page(dests.getKey(key))) continue;
        dests.removeKey(key);
        dead_names_.insert(key.substr(1));
      }
    }
  }

  void clear_outline() {
    Handle outlines = pdf_.getRoot().getKey("/Outlines");
    if (!outlines.isDictionary()) return;
    std::set<QPDFObjGen> seen;
    std::vector<Handle> pending{outlines.getKey("/First")};
    int visited = 0;
    while (!pending.empty() && visited < kMaxOutlineItems) {
      Handle item = pending.back();
      pending.pop_back();
      if (!item.isDictionary() || (item.isIndirect() && !seen.insert(item.getObjGen()).second)) {
        continue;
      }
      ++visited;
      // The item stays with its title; only the way to the page goes.
      if (leads_to_page(item.getKey("/Dest"))) item.removeKey("/Dest");
      if (action_leads_to_page(item.getKey("/A"))) item.removeKey("/A");
      pending.push_back(item.getKey("/Next"));
      pending.push_back(item.getKey("/First"));
    }
  }

  void drop_links() {
    for (Handle page : pdf_.getAllPages()) {
      Handle annots = page.getKey("/Annots");
      if (!annots.isArray()) continue;
      for (int i = annots.getArrayNItems() - 1; i >= 0; --i) {
        Handle annot = annots.getArrayItem(i);
        if (!annot.isDictionary()) continue;
        const bool to_page =
            leads_to_page(annot.getKey("/Dest")) || action_leads_to_page(annot.getKey("/A"));
        if (!to_page) continue;
        if (annot.getKey("/Subtype").isNameAndEquals("/Link")) {
          annots.eraseItem(i);
        } else {
          // A button or other annotation keeps its place and loses only the jump.
          if (leads_to_page(annot.getKey("/Dest"))) annot.removeKey("/Dest");
          if (action_leads_to_page(annot.getKey("/A"))) annot.removeKey("/A");
        }
      }
    }
  }

  void drop_open_action() {
    Handle root = pdf_.getRoot();
    Handle action = root.getKey("/OpenAction");
    if (leads_to_page(action) || action_leads_to_page(action)) root.removeKey("/OpenAction");
  }

  void null_page_objects() {
    Handle page = pdf_.getObject(page_);
    std::set<QPDFObjGen> kept;
    for (auto& other : pdf_.getAllPages()) {
      for (auto& annot : QPDFPageObjectHelper(other).getAnnotations()) {
        kept.insert(annot.getObjectHandle().getObjGen());
      }
    }
    std::vector<QPDFObjGen> gone;
    Handle annots = page.isDictionary() ? page.getKey("/Annots") : Handle::newNull();
    if (annots.isArray()) {
      for (auto& annot : annots.aitems()) {
        if (annot.isIndirect() && !kept.count(annot.getObjGen())) gone.push_back(annot.getObjGen());
      }
    }
    gone.push_back(page_);
    for (const auto& og : gone) pdf_.replaceObject(og, Handle::newNull());
  }

  QPDF& pdf_;
  QPDFObjGen page_;
  std::set<std::string> dead_names_;
};

}  // namespace

void forget_page(QPDF& pdf, QPDFObjectHandle page) {
  if (!page.isIndirect()) return;
  // A page the tree still lists elsewhere is not gone.
  for (const auto& other : pdf.getAllPages()) {
    if (other.getObjGen() == page.getObjGen()) return;
  }
  PageForgetter(pdf, page).run();
}

}  // namespace paperwren
