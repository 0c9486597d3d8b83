#include "backend/page_resources.hpp"

#include <map>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend/pdf_tree_depth.hpp"

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// The entries of a dictionary; none for anything else.
std::map<std::string, Handle> entries_of(Handle object) {
  return object.isDictionary() ? object.getDictAsMap() : std::map<std::string, Handle>{};
}

// The resource categories whose entries content refers to by name.
const std::set<std::string> kNamedCategories = {
    "/ExtGState", "/ColorSpace", "/Pattern", "/Shading", "/XObject", "/Font", "/Properties"};

class ContentUnreadable : public std::runtime_error {
 public:
  ContentUnreadable() : std::runtime_error("content cannot be decoded") {}
};

std::string decoded(Handle stream) {
  std::shared_ptr<Buffer> data;
  try {
    data = stream.getStreamData(qpdf_dl_generalized);
  } catch (const std::exception&) {
    throw ContentUnreadable();
  }
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// Every name the content mentions, operand or not: whatever it names stays, so nothing drawn can
// lose its resource.
void collect_names(const std::string& content, std::set<std::string>& names) {
  auto input = std::make_shared<BufferInputSource>("content", content);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  for (;;) {
    QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof) break;
    if (type == QPDFTokenizer::tt_name) names.insert(token.getValue());
    // Inline image data is binary; the tokenizer steps over it as one token.
    if (type == QPDFTokenizer::tt_word && token.getValue() == "ID") {
      char space = ' ';
      input->read(&space, 1);
      tokenizer.expectInlineImage(input);
    }
  }
}

class ResourcePruner {
 public:
  void page(Handle page) {
    std::set<std::string> names;
    try {
      for (auto& stream : QPDFPageObjectHelper(page).getPageContents()) {
        if (stream.isStream()) collect_names(decoded(stream), names);
      }
    } catch (const ContentUnreadable&) {
      return;
    }
    prune(page, names, 0);
    for (auto& annot : QPDFPageObjectHelper(page).getAnnotations()) {
      Handle appearances = annot.getObjectHandle().getKey("/AP");
      if (!appearances.isDictionary()) continue;
      for (const char* kind : {"/N", "/R", "/D"}) {
        Handle ap = appearances.getKey(kind);
        if (ap.isStream()) {
          stream_owner(ap, 0);
        } else if (ap.isDictionary()) {
          for (auto& [state, stream] : entries_of(ap)) {
            if (stream.isStream()) stream_owner(stream, 0);
          }
        }
      }
    }
  }

 private:
  bool first_visit(Handle object) {
    return !object.isIndirect() || visited_.insert(object.getObjGen()).second;
  }

  // A form or pattern with its own content and resources.
  void stream_owner(Handle stream, int depth) {
    if (depth > MAX_PDF_TREE_DEPTH || !first_visit(stream)) return;
    // Nothing to trim: skip reading the content (a form without resources was read already by
    // whoever draws it).
    if (!stream.getDict().getKey("/Resources").isDictionary()) return;
    std::set<std::string> names;
    try {
      collect_names(decoded(stream), names);
    } catch (const ContentUnreadable&) {
      return;
    }
    Handle dict = stream.getDict();
    prune(dict, names, depth);
  }

  // A Type 3 font draws its glyphs with its own resources.
  void type3_font(Handle font, int depth) {
    if (depth > MAX_PDF_TREE_DEPTH || !first_visit(font) ||
        !font.getKey("/Resources").isDictionary()) {
      return;
    }
    Handle procs = font.getKey("/CharProcs");
    std::set<std::string> names;
    try {
      if (procs.isDictionary()) {
        for (auto& [glyph, proc] : entries_of(procs)) {
          if (proc.isStream()) collect_names(decoded(proc), names);
        }
      }
    } catch (const ContentUnreadable&) {
      return;
    }
    prune(font, names, depth);
  }

  // A form without resources of its own draws with those of whoever draws it.
  void add_inherited_names(Handle resources, std::set<std::string>& names, int depth) {
    Handle xobjects = resources.getKey("/XObject");
    if (!xobjects.isDictionary()) return;
    std::set<QPDFObjGen> seen;
    std::vector<std::string> pending(names.begin(), names.end());
    while (!pending.empty() && depth <= MAX_PDF_TREE_DEPTH) {
      const std::string name = pending.back();
      pending.pop_back();
      Handle form = xobjects.getKey(name);
      if (!form.isStream() || form.getDict().hasKey("/Resources")) continue;
      if (form.isIndirect() && !seen.insert(form.getObjGen()).second) continue;
      std::set<std::string> inner;
      collect_names(decoded(form), inner);
      for (const auto& n : inner) {
        if (names.insert(n).second) pending.push_back(n);
      }
    }
  }

  // Replaces the owner's /Resources by a copy of its own that keeps only `names`, then does the
  // same for what the kept entries draw.
  void prune(Handle owner, std::set<std::string> names, int depth) {
    Handle resources = owner.getKey("/Resources");
    if (!resources.isDictionary()) return;
    try {
      add_inherited_names(resources, names, depth);
    } catch (const ContentUnreadable&) {
      return;
    }
    Handle copy = Handle::newDictionary();
    for (auto& [category, entries] : entries_of(resources)) {
      if (!kNamedCategories.count(category) || !entries.isDictionary()) {
        copy.replaceKey(category, entries);
        continue;
      }
      Handle kept = Handle::newDictionary();
      for (auto& [name, value] : entries_of(entries)) {
        if (names.count(name)) kept.replaceKey(name, value);
      }
      copy.replaceKey(category, kept);
    }
    owner.replaceKey("/Resources", copy);

    for (auto& [name, value] : entries_of(copy.getKey("/XObject"))) {
      if (value.isStream() && value.getDict().getKey("/Subtype").isNameAndEquals("/Form")) {
        stream_owner(value, depth + 1);
      }
    }
    for (auto& [name, value] : entries_of(copy.getKey("/Pattern"))) {
      if (value.isStream()) stream_owner(value, depth + 1);
    }
    for (auto& [name, value] : entries_of(copy.getKey("/Font"))) {
      if (value.isDictionary() && value.getKey("/Subtype").isNameAndEquals("/Type3")) {
        type3_font(value, depth + 1);
      }
    }
    for (auto& [name, value] : entries_of(copy.getKey("/ExtGState"))) {
      Handle mask = value.isDictionary() ? value.getKey("/SMask") : Handle::newNull();
      if (mask.isDictionary() && mask.getKey("/G").isStream()) {
        stream_owner(mask.getKey("/G"), depth + 1);
      }
    }
  }

  std::set<QPDFObjGen> visited_;
};

}  // namespace

void prune_page_resources(QPDF& pdf) {
  // Resources handed down by the page tree become each page's own, and leave the tree's nodes.
  QPDFPageDocumentHelper(pdf).pushInheritedAttributesToPage();
  ResourcePruner pruner;
  for (auto& page : pdf.getAllPages()) {
    // A page whose content or resources the library cannot follow keeps what it has: the other
    // pages still lose what they do not use.
    try {
      pruner.page(page);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace paperwren
