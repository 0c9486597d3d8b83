/*
 * Removes every route from the document's catalog and pages to a page that has already left the
 * page tree, then nulls the page itself. forget_page checks the page is really gone and hands it
 * to PageForgetter, whose run() calls each cleanup step in turn and nulls the page's objects last.
 * The steps share state: named destinations removed first fill dead_names_, so later steps also
 * catch jumps that reach the page by name. The structure step fills page_annotations_ before
 * pruning. for_each_outline_item walks the outline depth-first, skipping items it has already
 * seen, up to a fixed count.
 */
#include "backend/page_references.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>
#include <string>
#include <vector>

#include "backend/page_names.hpp"
#include "backend/pdf_tree_depth.hpp"
#include "backend/structure_links.hpp"

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// Bounds the walks through objects a damaged file can link in cycles or without end.
constexpr int MAX_OUTLINE_ITEMS = 1'000'000;

// Keeps only the page's object number, so later steps can compare references to it. The sets carry
// results from one step to the next.
class PageForgetter {
 public:
  PageForgetter(QPDF& pdf, Handle page) : pdf_(pdf), page_(page.getObjGen()) {}

  // Named destinations go first so dead_names_ is complete before outline items, links and the
  // open action are tested. Nulling comes last because the structure step still reads the page
  // object.
  void run() {
    // Each step is best effort: a damaged structure keeps its dangling entries, and the nulled
    // page below still carries nothing of the page into the file.
    attempt([&] { drop_named_destinations(); });
    attempt([&] { clear_outline(); });
    attempt([&] { drop_links(); });
    attempt([&] { drop_open_action(); });
    attempt([&] { drop_structure(); });
    attempt([&] { drop_structure_links(pdf_, true); });
    attempt([&] { unthread_page(pdf_, page_); });
    attempt([&] { drop_page_names(pdf_, page_); });
    null_page_objects();
  }

 private:
  // Only std::exception is swallowed; anything else still propagates out of run().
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
    // An explicit destination leads here only if its first item is the same indirect object as the
    // removed page.
    if (dest.isArray()) {
      return dest.getArrayNItems() > 0 && dest.getArrayItem(0).isIndirect() &&
             dest.getArrayItem(0).getObjGen() == page_;
    }
    if (dest.isString()) return dead_names_.count(dest.getUTF8Value()) > 0;
    // A name destination is compared without its leading slash. For example, /Ch2 is looked up as
    // "Ch2", the same form drop_named_destinations stores.
    if (dest.isName()) return dead_names_.count(dest.getName().substr(1)) > 0;
    return false;
  }

  bool action_leads_to_page(Handle action) const {
    // Only /GoTo actions are tested; other action types are left alone.
    return action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo") &&
           leads_to_page(action.getKey("/D"));
  }

  void drop_named_destinations() {
    Handle root = pdf_.getRoot();
    Handle names = root.getKey("/Names");
    if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
      QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), pdf_);
      std::vector<std::string> dead;
      // Names are collected first and removed afterwards, so the tree is not changed while it is
      // being iterated.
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
      // Handles the older /Dests dictionary in the catalog. Its keys are names, stored here
      // without the slash to match the lookup in leads_to_page.
      for (const auto& key : dests.getKeys()) {
        if (!leads_to_page(dests.getKey(key))) continue;
        dests.removeKey(key);
        dead_names_.insert(key.substr(1));
      }
    }
  }

  void clear_outline() {
    // The item stays with its title; only the way to the page goes.
    for_each_outline_item(pdf_, [this](Handle& item) {
      if (leads_to_page(item.getKey("/Dest"))) item.removeKey("/Dest");
      if (action_leads_to_page(item.getKey("/A"))) item.removeKey("/A");
    });
  }

  void drop_links() {
    for (Handle page : pdf_.getAllPages()) {
      Handle annots = page.getKey("/Annots");
      if (!annots.isArray()) continue;
      // Walks backwards, so erasing item i does not shift items that have not been visited yet.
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
    // /OpenAction may be a destination array itself or an action dictionary, so both forms are
    // tested.
    if (leads_to_page(action) || action_leads_to_page(action)) root.removeKey("/OpenAction");
  }

  // Structure elements that tag the page's content (their alternate and actual text repeat it)
  // leave with it; an element that also tags content elsewhere keeps that part and loses the
  // texts that spoke for the whole.
  void drop_structure() {
    Handle tree = pdf_.getRoot().getKey("/StructTreeRoot");
    if (!tree.isDictionary()) return;
    Handle page = pdf_.getObject(page_);
    std::vector<long long> parent_keys;
    if (page.isDictionary()) {
      if (page.getKey("/StructParents").isInteger()) {
        parent_keys.push_back(page.getKey("/StructParents").getIntValue());
      }
      Handle annots = page.getKey("/Annots");
      if (annots.isArray()) {
        for (auto& annot : annots.aitems()) {
          // Collected so that prune_kids can drop object references to these annotations even when
          // the reference has no /Pg of its own.
          if (annot.isIndirect()) page_annotations_.insert(annot.getObjGen());
          if (annot.isDictionary() && annot.getKey("/StructParent").isInteger()) {
            parent_keys.push_back(annot.getKey("/StructParent").getIntValue());
          }
        }
      }
    }
    // The tree root counts as off the page, so only /Pg entries decide where pruning starts.
    prune_kids(tree, false, 0);
    Handle parents = tree.getKey("/ParentTree");
    if (parents.isDictionary()) {
      QPDFNumberTreeObjectHelper numbers(parents, pdf_);
      // Removes the parent-tree entries keyed by the page's /StructParents and by its annotations'
      // /StructParent.
      for (long long key : parent_keys) numbers.remove(key);
    }
    attempt([&] { drop_element_ids(tree); });
    // Runs only after the ID tree cleanup, which matches entries against these object numbers.
    for (const auto& og : dead_elements_) pdf_.replaceObject(og, Handle::newNull());
  }

  // The IDs of elements that leave would otherwise stay in the tree's ID tree as empty entries.
  void drop_element_ids(Handle tree) {
    Handle ids = tree.getKey("/IDTree");
    if (dead_elements_.empty() || !ids.isDictionary()) return;
    QPDFNameTreeObjectHelper helper(ids, pdf_);
    std::vector<std::string> dead;
    for (const auto& [id, element] : helper) {
      if (element.isIndirect() && dead_elements_.count(element.getObjGen())) dead.push_back(id);
    }
    for (const auto& id : dead) helper.remove(id);
  }

  bool on_page(Handle kid, bool inherited) const {
    Handle pg = kid.isDictionary() ? kid.getKey("/Pg") : Handle::newNull();
    // A /Pg on the kid overrides what it inherits. An element without /Pg under a parent on the
    // page counts as on the page.
    return pg.isIndirect() ? pg.getObjGen() == page_ : inherited;
  }

  // Takes the page's content out of the /K of `node`; says whether any left.
  bool prune_kids(Handle node, bool node_on_page, int depth) {
    Handle kids = node.getKey("/K");
    if (kids.isNull()) return false;
    const bool single = !kids.isArray();
    Handle list = single ? Handle::newArray(std::vector<Handle>{kids}) : kids;
    bool lost = false;
    for (int i = list.getArrayNItems() - 1; i >= 0; --i) {
      Handle kid = list.getArrayItem(i);
      bool remove = false;
      if (kid.isInteger()) {
        // A bare integer is a marked-content id on the node's own page.
        remove = node_on_page;
      } else if (kid.isDictionaryOfType("/MCR")) {
        remove = on_page(kid, node_on_page);
      } else if (kid.isDictionaryOfType("/OBJR")) {
        Handle object = kid.getKey("/Obj");
        remove = on_page(kid, node_on_page) ||
                 (object.isIndirect() && page_annotations_.count(object.getObjGen()));
      } else if (kid.isDictionary()) {
        // A child element is removed only if prune_element says it is left empty.
        remove = prune_element(kid, node_on_page, depth + 1);
      }
      if (remove) {
        list.eraseItem(i);
        lost = true;
      }
    }
    if (single && lost) node.removeKey("/K");
    return lost;
  }

  // Whether the element leaves: it tagged the page's content and tags nothing else now.
  bool prune_element(Handle element, bool parent_on_page, int depth) {
    // Past the depth limit, or on an element already visited through another parent or a cycle,
    // the element is kept as it is.
    if (depth > MAX_PDF_TREE_DEPTH) return false;
    if (element.isIndirect() && !structure_seen_.insert(element.getObjGen()).second) return false;
    const bool here = on_page(element, parent_on_page);
    const bool lost = prune_kids(element, here, depth);
    Handle kids = element.getKey("/K");
    const bool empty = kids.isNull() || (kids.isArray() && kids.getArrayNItems() == 0);
    // An element neither on the page nor having lost any kid is untouched, including its texts.
    if (!(lost || here)) return false;
    // Emptied elements are removed from their parent and also recorded, so they can be nulled and
    // dropped from the ID tree.
    if (empty) {
      if (element.isIndirect()) dead_elements_.insert(element.getObjGen());
      return true;
    }
    // An element that still has other content but lost part of it drops texts that described the
    // whole. An element on the page that lost nothing keeps them.
    if (lost) {
      for (const char* key : {"/ActualText", "/Alt", "/E"}) {
        if (element.hasKey(key)) element.removeKey(key);
      }
    }
    return false;
  }

  void null_page_objects() {
    Handle page = pdf_.getObject(page_);
    std::set<QPDFObjGen> kept;
    // Annotation objects still listed on a remaining page are shared and must not be nulled.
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
  std::set<QPDFObjGen> page_annotations_;
  std::set<QPDFObjGen> structure_seen_;
  std::set<QPDFObjGen> dead_elements_;
};

}  // namespace

void forget_page(QPDF& pdf, QPDFObjectHandle page) {
  // A direct page object has no object number for anything to refer to.
  if (!page.isIndirect()) return;
  // A page the tree still lists elsewhere is not gone.
  for (const auto& other : pdf.getAllPages()) {
    if (other.getObjGen() == page.getObjGen()) return;
  }
  PageForgetter(pdf, page).run();
}

void for_each_outline_item(QPDF& pdf, const std::function<void(QPDFObjectHandle& item)>& visit) {
  Handle outlines = pdf.getRoot().getKey("/Outlines");
  if (!outlines.isDictionary()) return;
  std::set<QPDFObjGen> seen;
  // Uses a stack. /Next is pushed before /First, so an item's children are visited before its
  // later siblings.
  std::vector<Handle> pending{outlines.getKey("/First")};
  int visited = 0;
  while (!pending.empty() && visited < MAX_OUTLINE_ITEMS) {
    Handle item = pending.back();
    pending.pop_back();
    // Non-dictionaries and repeated indirect items are skipped and do not count toward the limit.
    if (!item.isDictionary() || (item.isIndirect() && !seen.insert(item.getObjGen()).second)) {
      continue;
    }
    ++visited;
    visit(item);
    pending.push_back(item.getKey("/Next"));
    pending.push_back(item.getKey("/First"));
  }
}

}  // namespace paperwren
