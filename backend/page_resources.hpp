#pragma once

#include <qpdf/QPDFObjectHandle.hh>
#include <set>

class QPDF;

namespace paperwren {

// What a page that leaves draws with: every object its resources, annotation appearances and
// button icons reach. Taken while the page is still whole, before it leaves the document.
class RemovedPageResources {
 public:
  explicit RemovedPageResources(QPDFObjectHandle page);

  // Trims what the remaining pages of `pdf` name so that an object the removed page used stays
  // only where a remaining page draws it: a page, form, tiling pattern, soft mask, appearance or
  // icon that reaches such an object through resources it shared with the removed page gets its
  // own resources holding only what its content names (content without resources of its own
  // counts for whoever draws it), and a Type 3 font the removed page shared keeps only the glyphs
  // remaining content shows. Pages that share nothing with the removed page are not read; images
  // are never read. Where content cannot be read, or a name cannot be placed, everything stays;
  // returns false when that may have kept an object the removed page used.
  bool trim(QPDF& pdf) const;

 private:
  std::set<QPDFObjGen> used_;
};

}  // namespace paperwren
