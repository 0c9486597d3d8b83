#include "backend/structure_links.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <set>
#include <vector>

#include "backend/page_references.hpp"
#include "backend/pdf_tree_depth.hpp"

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// Bounds the walks through objects a damaged file can link in cycles or without end.
constexpr int MAX_ACTION_CHAIN = 1'000;
constexpr int MAX_STRUCTURE_ELEMENTS = 10'000'000;

// A link and the key that holds it.
struct StructureLink {
  Handle holder;
  const char* key;
};

class LinkFinder {
 public:
  std::vector<StructureLink> links;

  void destination(Handle dest) {
    if (dest.isDictionary()) take(dest, "/SD");
  }

  // An action with the actions chained after it.
  void action(Handle first) {
    std::vector<Handle> pending{first};
    int visited = 0;
    while (!pending.empty() && visited < MAX_ACTION_CHAIN) {
      Handle action = pending.back();
      pending.pop_back();
      if (!action.isDictionary()) continue;
      if (action.isIndirect() && !seen_.insert(action.getObjGen()).second) continue;
      ++visited;
      take(action, "/SD");
      Handle next = action.getKey("/Next");
      if (next.isArray()) {
        for (auto& item : next.aitems()) pending.push_back(item);
      } else {
        pending.push_back(next);
      }
    }
  }

  // The actions of an additional-actions dictionary (/AA).
  void event_actions(Handle aa) {
    if (!aa.isDictionary()) return;
    for (const auto& key : aa.getKeys()) action(aa.getKey(key));
  }

 private:
  void take(Handle holder, const char* key) {
    if (holder.hasKey(key)) links.push_back({holder, key});
  }

  std::set<QPDFObjGen> seen_;
};

// The elements of the document's structure tree.
std::set<QPDFObjGen> structure_elements(QPDF& pdf) {
  std::set<QPDFObjGen> elements;
  Handle tree = pdf.getRoot().getKey("/StructTreeRoot");
  if (!tree.isDictionary()) return elements;
  std::vector<std::pair<Handle, int>> pending{{tree.getKey("/K"), 0}};
  while (!pending.empty() && elements.size() < static_cast<size_t>(MAX_STRUCTURE_ELEMENTS)) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > MAX_PDF_TREE_DEPTH) continue;
    if (node.isArray()) {
      for (auto& item : node.aitems()) pending.emplace_back(item, depth);
      continue;
    }
    // Marked-content and object references end a branch; a kid without /Type is an element.
    if (!node.isDictionary() || node.isDictionaryOfType("/MCR") ||
        node.isDictionaryOfType("/OBJR")) {
      continue;
    }
    if (node.isIndirect() && !elements.insert(node.getObjGen()).second) continue;
    pending.emplace_back(node.getKey("/K"), depth + 1);
  }
  return elements;
}

void find_in_name_tree(QPDF& pdf, Handle tree, LinkFinder& finder) {
  if (!tree.isDictionary()) return;
  QPDFNameTreeObjectHelper helper(tree, pdf);
  for (const auto& entry : helper) finder.destination(entry.second);
}

}  // namespace

void drop_structure_links(QPDF& pdf, bool tree_kept) {
  LinkFinder finder;
  Handle root = pdf.getRoot();
  for_each_outline_item(pdf, [&](Handle& item) {
    if (item.hasKey("/SE")) finder.links.push_back({item, "/SE"});
    finder.destination(item.getKey("/Dest"));
    finder.action(item.getKey("/A"));
  });
  finder.action(root.getKey("/OpenAction"));
  finder.destination(root.getKey("/OpenAction"));
  finder.event_actions(root.getKey("/AA"));
  Handle names = root.getKey("/Names");
  if (names.isDictionary()) {
    try {
      find_in_name_tree(pdf, names.getKey("/Dests"), finder);
    } catch (const std::exception&) {
      // A damaged tree keeps what it holds; the other places are still searched.
    }
  }
  Handle dests = root.getKey("/Dests");
  if (dests.isDictionary()) {
    for (const auto& key : dests.getKeys()) finder.destination(dests.getKey(key));
  }
  for (Handle page : pdf.getAllPages()) {
    finder.event_actions(page.getKey("/AA"));
    Handle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      if (!annot.isDictionary()) continue;
      finder.destination(annot.getKey("/Dest"));
      finder.action(annot.getKey("/A"));
      finder.event_actions(annot.getKey("/AA"));
    }
  }
  if (finder.links.empty()) return;

  // The tree is read only when a link into it exists, which few documents have.
  const std::set<QPDFObjGen> kept = tree_kept ? structure_elements(pdf) : std::set<QPDFObjGen>{};
  for (auto& [holder, key] : finder.links) {
    Handle target = holder.getKey(key);
    // A structure destination names its element first; an outline item's /SE is the element.
    Handle element =
        target.isArray() && target.getArrayNItems() > 0 ? target.getArrayItem(0) : target;
    const bool stays =
        element.isIndirect() && element.isDictionary() && kept.count(element.getObjGen()) > 0;
    if (!stays) holder.removeKey(key);
  }
}

}  // namespace paperwren
