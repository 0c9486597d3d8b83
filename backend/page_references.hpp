#pragma once

#include <functional>
#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace paperwren {

// Cuts every tie between the document and `page`, which has already left the page tree, so that
// nothing of it is written again: outline items keep their titles but lose a destination that
// leads to the page, links to it leave their pages, named destinations of it are removed, an open
// action that shows it goes, structure elements that tag only the page's content leave the
// structure tree (and its parent and ID trees), links into the structure tree that led to them
// lose that part, article beads on the page leave their threads (and threads that lay only on
// it leave), its entries in the named pages go, and the page object and its annotations become null
// objects so that any other reference (an annotation's /P, say) no longer carries them.
void forget_page(QPDF& pdf, QPDFObjectHandle page);

// Calls `visit` once for each item of the document's outline, depth first; loops and trees past a
// million items end the walk, so a hostile outline cannot hold it.
void for_each_outline_item(QPDF& pdf, const std::function<void(QPDFObjectHandle& item)>& visit);

}  // namespace paperwren
