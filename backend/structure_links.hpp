#pragma once

class QPDF;

namespace paperwren {

// Removes every link into the structure tree that would carry a part of it the document no
// longer keeps: the /SD of go-to actions (in links and other annotations, their event actions and
// chained actions, outline items, the open action, the document's and pages' event actions) and
// of destination dictionaries (named destinations), and the /SE of outline items. With
// `tree_kept` the ones that lead to an element still in the document's structure tree stay;
// without it (the tree is not written) all of them go.
void drop_structure_links(QPDF& pdf, bool tree_kept);

}  // namespace paperwren
