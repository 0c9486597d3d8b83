#include "backend/page_tree_count.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <set>
#include <vector>

namespace paperwren {

namespace {

struct Walk {
  std::set<QPDFObjGen> visited;
  size_t leaves = 0;
};

// A node's kids still to visit, and how deep the node lies.
struct Frame {
  QPDFObjectHandle kids;
  int next = 0;
  int depth = 0;
};

// Counts leaves under `root` until more than `stop_after` are seen (all of them for the
// largest size_t).
void walk(QPDFObjectHandle root, Walk& state, size_t stop_after,
          const std::function<void(QPDFObjectHandle&)>& on_kid) {
  std::vector<Frame> stack;
  auto enter = [&](QPDFObjectHandle node, int depth) {
    if (depth > MAX_PDF_TREE_DEPTH) {
      throw PageTreeError("The page tree of the PDF is nested too deeply.");
    }
    if (node.isIndirect() && !state.visited.insert(node.getObjGen()).second) return;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) stack.push_back({kids, 0, depth});
  };
  if (!root.isDictionary()) return;
  enter(root, 0);
  while (!stack.empty() && state.leaves <= stop_after) {
    Frame& top = stack.back();
    if (top.next >= top.kids.getArrayNItems()) {
      stack.pop_back();
      continue;
    }
    QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
    if (!kid.isDictionary()) continue;
    if (on_kid) on_kid(kid);
    if (kid.hasKey("/Kids")) {
      enter(kid, top.depth + 1);
    } else {
      ++state.leaves;
    }
  }
}

}  // namespace

size_t count_pages(QPDF& pdf, size_t limit, const std::function<void(QPDFObjectHandle&)>& on_kid) {
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  Walk bounded;
  walk(root, bounded, limit, on_kid);
  if (bounded.leaves <= limit) return bounded.leaves;

  // An honest tree's /Count, which names at least the pages seen so far. Checking it further
  // would take the full walk this is here to avoid; a false one only misstates the refusal.
  QPDFObjectHandle count = root.getKey("/Count");
  if (count.isInteger() && count.getIntValue() >= static_cast<long long>(bounded.leaves)) {
    return static_cast<size_t>(count.getIntValue());
  }
  Walk full;
  walk(root, full, static_cast<size_t>(-1), {});
  return full.leaves;
}

}  // namespace paperwren
