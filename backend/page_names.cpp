#include "backend/page_names.hpp"

#include <algorithm>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFNumberTreeObjectHelper.hh>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// Bounds the walks through lists a damaged file can make cyclic or endless.
constexpr size_t MAX_LABEL_RANGES = 1'000'000;
constexpr size_t MAX_THREADS = 100'000;
constexpr size_t MAX_BEADS = 1'000'000;

// A label range that starts `skipped` pages later than `range` did: numbered on from there.
Handle continued(Handle range, long long skipped) {
  Handle copy = range.isDictionary() ? range.shallowCopy() : Handle::newDictionary();
  // Without a numbering style the label is the prefix alone, which no start changes.
  if (!copy.hasKey("/S")) return copy;
  Handle start = copy.getKey("/St");
  const long long first = start.isInteger() ? start.getIntValue() : 1;
  copy.replaceKey("/St", Handle::newInteger(first + skipped));
  return copy;
}

// The beads of a thread in reading order, from its first.
std::vector<Handle> beads_of(Handle thread) {
  std::vector<Handle> beads;
  std::set<QPDFObjGen> seen;
  for (Handle bead = thread.getKey("/F"); bead.isDictionary() && beads.size() < MAX_BEADS;
       bead = bead.getKey("/N")) {
    if (bead.isIndirect() && !seen.insert(bead.getObjGen()).second) break;
    beads.push_back(bead);
  }
  return beads;
}

bool lies_on(Handle bead, QPDFObjGen page) {
  Handle on = bead.getKey("/P");
  return on.isIndirect() && on.getObjGen() == page;
}

}  // namespace

void relabel_without_page(QPDF& pdf, int index, int count) {
  Handle root = pdf.getRoot();
  Handle labels = root.getKey("/PageLabels");
  if (!labels.isDictionary()) return;
  std::vector<std::pair<long long, Handle>> ranges;
  try {
    QPDFNumberTreeObjectHelper tree(labels, pdf);
    for (const auto& [start, range] : tree) {
      if (ranges.size() >= MAX_LABEL_RANGES) break;
      ranges.emplace_back(start, range);
    }
  } catch (const std::exception&) {
    return;
  }
  Handle nums = Handle::newArray();
  const auto add = [&](long long start, Handle range) {
    nums.appendItem(Handle::newInteger(start));
    nums.appendItem(range);
  };
  for (size_t i = 0; i < ranges.size(); ++i) {
    const auto& [start, range] = ranges[i];
    const long long end = i + 1 < ranges.size() ? ranges[i + 1].first : count;
    if (start > index) {
      add(start - 1, range);
    } else if (end <= index) {
      add(start, range);
    } else {
      // The range holds the removed page: the pages before it keep the range, and those after
      // it get a range of their own that numbers on where they were.
      if (start < index) add(start, range);
      if (index + 1 < std::min<long long>(end, count))
        add(index, continued(range, index + 1 - start));
    }
  }
  if (nums.getArrayNItems() == 0) {
    root.removeKey("/PageLabels");
    return;
  }
  Handle tree = Handle::newDictionary();
  tree.replaceKey("/Nums", nums);
  root.replaceKey("/PageLabels", tree);
}

void unthread_page(QPDF& pdf, QPDFObjGen page) {
  Handle root = pdf.getRoot();
  Handle threads = root.getKey("/Threads");
  if (!threads.isArray()) return;
  std::vector<QPDFObjGen> gone;
  const int listed = threads.getArrayNItems();
  for (int i = std::min<int>(listed, MAX_THREADS) - 1; i >= 0; --i) {
    Handle thread = threads.getArrayItem(i);
    if (!thread.isDictionary()) continue;
    const std::vector<Handle> beads = beads_of(thread);
    std::vector<Handle> kept;
    for (const auto& bead : beads) {
      if (lies_on(bead, page)) {
        if (bead.isIndirect()) gone.push_back(bead.getObjGen());
      } else {
        kept.push_back(bead);
      }
    }
    if (kept.size() == beads.size()) continue;
    if (kept.empty()) {
      threads.eraseItem(i);
      if (thread.isIndirect()) gone.push_back(thread.getObjGen());
      continue;
    }
    // The remaining beads close their ring again; the first one names the thread.
    const size_t n = kept.size();
    for (size_t k = 0; k < n; ++k) {
      kept[k].replaceKey("/N", kept[(k + 1) % n]);
      kept[k].replaceKey("/V", kept[(k + n - 1) % n]);
    }
    thread.replaceKey("/F", kept.front());
    kept.front().replaceKey("/T", thread);
  }
  if (threads.getArrayNItems() == 0) root.removeKey("/Threads");
  // The page's list of beads would otherwise still reach them, and through them the threads.
  for (const auto& og : gone) pdf.replaceObject(og, Handle::newNull());
}

void drop_page_names(QPDF& pdf, QPDFObjGen page) {
  Handle names = pdf.getRoot().getKey("/Names");
  if (!names.isDictionary() || !names.getKey("/Pages").isDictionary()) return;
  QPDFNameTreeObjectHelper tree(names.getKey("/Pages"), pdf);
  std::vector<std::string> dead;
  for (const auto& [name, value] : tree) {
    if (value.isIndirect() && value.getObjGen() == page) dead.push_back(name);
  }
  for (const auto& name : dead) tree.remove(name);
}

}  // namespace paperwren
