#include "platform/renderer/page_tree.hpp"

#include <vector>

namespace paperwren::renderer {

namespace {

constexpr int MAX_PAGE_TREE_DEPTH = 64;

// The test MuPDF's own walk makes for an inner node of the page tree.
bool is_inner_node(fz_context* ctx, pdf_obj* kid) {
  pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
  return type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
              : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) &&
                    !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
}

// Walks the page tree depth first, telling inner nodes from pages as MuPDF does, and hands each
// of at most `count` pages with its index to `visit`. True when the walk found exactly `count`
// pages. `strict` also fails where MuPDF's lookup by index would find other pages than the walk:
// an inner node whose /Count does not match the pages under it, a node written directly into
// /Kids. May raise: call inside fz_try.
template <typename Visit>
bool walk_pages(fz_context* ctx, pdf_document* pdf, int count, bool strict, const Visit& visit) {
  pdf_obj* nodes[MAX_PAGE_TREE_DEPTH + 1];
  int next[MAX_PAGE_TREE_DEPTH + 1];
  int first[MAX_PAGE_TREE_DEPTH + 1];
  int depth = 0;
  int found = 0;
  nodes[0] =
      pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root)), PDF_NAME(Pages));
  next[0] = 0;
  first[0] = 0;
  while (depth >= 0) {
    pdf_obj* kids = pdf_dict_get(ctx, nodes[depth], PDF_NAME(Kids));
    if (next[depth] >= pdf_array_len(ctx, kids)) {
      if (strict && depth > 0 &&
          pdf_dict_get_int(ctx, nodes[depth], PDF_NAME(Count)) != found - first[depth]) {
        return false;
      }
      --depth;
      continue;
    }
    pdf_obj* kid = pdf_array_get(ctx, kids, next[depth]++);
    if (is_inner_node(ctx, kid)) {
      if (depth == MAX_PAGE_TREE_DEPTH || (strict && !pdf_is_indirect(ctx, kid))) return false;
      nodes[++depth] = kid;
      next[depth] = 0;
      first[depth] = found;
      continue;
    }
    if (!kid || found == count || (strict && !pdf_is_indirect(ctx, kid))) return false;
    visit(kid, found++);
  }
  return found == count;
}

}  // namespace

// MuPDF finds a page by walking down the page tree and guards against loops only through
// indirect nodes: a null kid inside a node written directly into /Kids sends its walk round the
// same node without end. The same walk is made here first, bounded, and such a tree is refused.
int page_lookup_sound(fz_context* ctx, pdf_document* doc, int index) {
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
  pdf_obj* node = pdf_dict_get(ctx, root, PDF_NAME(Pages));
  int skip = index;
  for (int depth = 0; depth <= MAX_PAGE_TREE_DEPTH; ++depth) {
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    pdf_obj* inner = nullptr;
    for (int i = 0, n = pdf_array_len(ctx, kids); i < n && !inner; ++i) {
      pdf_obj* kid = pdf_array_get(ctx, kids, i);
      const bool is_inner = is_inner_node(ctx, kid);
      if (is_inner) {
        const int count = pdf_dict_get_int(ctx, kid, PDF_NAME(Count));
        if (skip < count) {
          inner = kid;
        } else {
          skip -= count;
        }
      } else if (skip == 0) {
        return kid != nullptr;
      } else {
        --skip;
      }
    }
    // No such page: MuPDF's walk ends with its own error.
    if (!inner) return 1;
    node = inner;
  }
  return 0;
}

bool walk_page_sizes(fz_context* ctx, fz_document* doc, int count, double* out) {
  bool ok = false;
  fz_var(ok);
  fz_try(ctx) {
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF");
    ok = walk_pages(ctx, pdf, count, false, [&](pdf_obj* page, int index) {
      fz_rect box;
      fz_matrix ctm;
      pdf_page_obj_transform(ctx, page, &box, &ctm);
      const fz_rect shown = fz_transform_rect(box, ctm);
      out[2 * index] = static_cast<double>(shown.x1) - shown.x0;
      out[2 * index + 1] = static_cast<double>(shown.y1) - shown.y0;
    });
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

namespace {

// The object number and generation of the page dictionary that MuPDF's lookup finds for one
// index (zeros when it finds none); false when its walk would not end.
bool lookup_page_id(fz_context* ctx, pdf_document* doc, int index, int* out) {
  out[0] = out[1] = 0;
  bool sound = true;
  fz_var(sound);
  fz_try(ctx) {
    if (page_lookup_sound(ctx, doc, index)) {
      pdf_obj* page = pdf_lookup_page_obj(ctx, doc, index);
      if (pdf_is_indirect(ctx, page)) {
        out[0] = pdf_to_num(ctx, page);
        out[1] = pdf_to_gen(ctx, page);
      }
    } else {
      sound = false;
    }
  }
  fz_catch(ctx) { out[0] = out[1] = 0; }
  return sound;
}

// Fills `out` with a number, generation pair for each of the `count` pages, in the order in which
// MuPDF's lookup finds them, with one walk of the tree; false when that walk cannot tell, since
// MuPDF finds page i by skipping whole subtrees according to their /Count and some inner node's
// /Count does not match the pages under it (or a node is written directly into /Kids).
bool walk_page_object_ids(fz_context* ctx, pdf_document* pdf, int count, int* out) {
  bool honest = false;
  fz_var(honest);
  fz_try(ctx) {
    honest = walk_pages(ctx, pdf, count, true, [&](pdf_obj* page, int index) {
      out[2 * index] = pdf_to_num(ctx, page);
      out[2 * index + 1] = pdf_to_gen(ctx, page);
    });
  }
  fz_catch(ctx) { honest = false; }
  return honest;
}

// Loads MuPDF's page map and keeps it when it names page `ids[2 i]` for every index i.
bool load_page_map(fz_context* ctx, pdf_document* pdf, int count, const int* ids) {
  fz_try(ctx) { pdf_load_page_tree(ctx, pdf); }
  fz_catch(ctx) { return false; }
  bool same = pdf->map_page_count == count && pdf->fwd_page_map;
  for (int i = 0; same && i < count; ++i) {
    same = ids[2 * i + 1] == 0 && pdf->fwd_page_map[i] == ids[2 * i];
  }
  if (!same) {
    fz_try(ctx) { pdf_drop_page_tree(ctx, pdf); }
    fz_catch(ctx) {}
  }
  return same;
}

}  // namespace

// One walk where the tree's counts are honest, otherwise each index looked up as MuPDF does it.
void page_object_ids(fz_context* ctx, fz_document* doc, int count, int* out) {
  pdf_document* pdf = pdf_specifics(ctx, doc);
  if (!pdf) {
    for (int i = 0; i < 2 * count; ++i) out[i] = 0;
    return;
  }
  if (walk_page_object_ids(ctx, pdf, count, out)) return;
  for (int i = 0; i < count; ++i) {
    // Past a lookup that would not end, the later ones would not either.
    if (!lookup_page_id(ctx, pdf, i, out + 2 * i)) {
      for (int k = 2 * i; k < 2 * count; ++k) out[k] = 0;
      return;
    }
  }
}

namespace {

// Whether a lookup through the page map hands out a reference of its own (MuPDF 1.21 does, and
// nothing drops it: each page loaded through the map would outlive its document). Measured on
// page 0 rather than assumed, since later versions return the page object borrowed; -1 when the
// measurement fails.
int map_lookup_keeps(fz_context* ctx, pdf_document* pdf) {
  pdf_obj* held = nullptr;
  int keeps = 0;
  fz_var(held);
  fz_var(keeps);
  fz_try(ctx) {
    held = pdf_load_object(ctx, pdf, pdf->fwd_page_map[0]);
    const int before = pdf_obj_refs(ctx, held);
    pdf_obj* found = pdf_lookup_page_obj(ctx, pdf, 0);
    if (found == held && pdf_obj_refs(ctx, held) > before) {
      keeps = 1;
      pdf_drop_obj(ctx, found);
    }
  }
  fz_always(ctx) { pdf_drop_obj(ctx, held); }
  fz_catch(ctx) { keeps = -1; }
  return keeps;
}

}  // namespace

bool map_pages(fz_context* ctx, fz_document* doc, bool* lookup_keeps) {
  *lookup_keeps = false;
  pdf_document* pdf = pdf_specifics(ctx, doc);
  if (!pdf) return false;
  int count = 0;
  fz_try(ctx) { count = fz_count_pages(ctx, doc); }
  fz_catch(ctx) { return false; }
  // /Count as stored may claim billions of pages; a tree whose pages are all objects of the file
  // has no more than the file has objects.
  if (count <= 0 || count > pdf_xref_len(ctx, pdf)) return false;
  std::vector<int> ids(2 * static_cast<size_t>(count));
  if (!walk_page_object_ids(ctx, pdf, count, ids.data())) return false;
  if (!load_page_map(ctx, pdf, count, ids.data())) return false;
  const int keeps = map_lookup_keeps(ctx, pdf);
  if (keeps < 0) {
    unmap_pages(ctx, doc);
    return false;
  }
  *lookup_keeps = keeps == 1;
  return true;
}

void release_map_lookup(fz_context* ctx, fz_page* page) {
  if (pdf_page* loaded = pdf_page_from_fz_page(ctx, page)) pdf_drop_obj(ctx, loaded->obj);
}

void unmap_pages(fz_context* ctx, fz_document* doc) {
  pdf_document* pdf = pdf_specifics(ctx, doc);
  if (!pdf) return;
  fz_try(ctx) { pdf_drop_page_tree(ctx, pdf); }
  fz_catch(ctx) {}
}

}  // namespace paperwren::renderer
