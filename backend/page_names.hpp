#pragma once

#include <qpdf/QPDFObjGen.hh>

class QPDF;

namespace paperwren {

// Renumbers the page labels for the removal of page `index` from a document of `count` pages:
// every other page keeps the label it had, and a label range that labelled only that page
// leaves. A document without labels, or with a label tree that cannot be read, is left as it is.
void relabel_without_page(QPDF& pdf, int index, int count);

// Unlinks the article beads that lay on `page` from their threads, so that a thread reads on
// from the bead before to the bead after; a thread whose beads all lay on the page leaves the
// document.
void unthread_page(QPDF& pdf, QPDFObjGen page);

// Removes the entries of the document's named pages (/Names /Pages) that name `page`.
void drop_page_names(QPDF& pdf, QPDFObjGen page);

}  // namespace paperwren
