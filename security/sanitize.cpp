// Sanitizing: one walk over every object the written file will hold, so that what the question
// promises to remove goes wherever the document keeps it, not only where the catalog names it.
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/pdf_backend.hpp"
#include "backend/pdf_file_writer.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// Runs one removal; a failure skips only that removal.
template <class Step>
void guarded(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

bool has_name(Handle dict, const char* key, const char* name) {
  return dict.isDictionary() && dict.getKey(key).isNameAndEquals(name);
}

bool is_script_action(Handle action) {
  return has_name(action, "/S", "/JavaScript") || has_name(action, "/S", "/Launch");
}

struct Options {
  bool metadata, attachments, javascript, annotations;
};

class Sanitizer {
 public:
  Sanitizer(QPDF& pdf, Options options) : pdf_(pdf), options_(options) {}

  SanitizeReport run() {
    Handle trailer = pdf_.getTrailer();
    root_ = pdf_.getRoot();
    if (options_.metadata) {
      // A new dictionary rather than emptying the old one: in a damaged file /Info can point at
      // any object, the page tree included, and the old object may be used elsewhere.
      guarded([&] {
        Handle info = trailer.getKey("/Info");
        if (info.isDictionary() && !info.getKeys().empty()) report_.metadata = true;
        trailer.replaceKey("/Info", pdf_.makeIndirectObject(Handle::newDictionary()));
      });
    }
    walk(trailer);
    return report_;
  }

 private:
  // Depth-first over everything reachable from the trailer, each indirect object once. A node's
  // own entries are cleaned before its children are listed, so what leaves is not walked.
  void walk(Handle start) {
    std::vector<Handle> stack{start};
    while (!stack.empty()) {
      Handle node = stack.back();
      stack.pop_back();
      if (node.isIndirect() && !seen_.insert(node.getObjGen()).second) continue;
      Handle dict = node.isStream() ? node.getDict() : node;
      if (dict.isDictionary()) {
        guarded([&] { clean(dict); });
        for (const auto& key : dict.getKeys()) stack.push_back(dict.getKey(key));
      } else if (node.isArray()) {
        for (int i = node.getArrayNItems() - 1; i >= 0; --i) stack.push_back(node.getArrayItem(i));
      }
    }
  }

  void clean(Handle dict) {
    const bool is_root = dict.isIndirect() && dict.getObjGen() == root_.getObjGen();
    const bool is_page = has_name(dict, "/Type", "/Page");
    if (options_.metadata) {
      for (const char* key : {"/Metadata", "/PieceInfo"}) {
        if (dict.hasKey(key)) {
          dict.removeKey(key);
          report_.metadata = true;
        }
      }
    }
    if (options_.attachments) clean_attachments(dict, is_root, is_page);
    if (options_.javascript) clean_scripts(dict, is_root, is_page);
    if (options_.annotations && is_page && dict.hasKey("/Annots")) {
      Handle annots = dict.getKey("/Annots");
      if (annots.isArray()) report_.annotations += annots.getArrayNItems();
      dict.removeKey("/Annots");
    }
  }

  void clean_attachments(Handle dict, bool is_root, bool is_page) {
    if (is_root) {
      guarded([&] {
        Handle names = dict.getKey("/Names");
        if (!names.isDictionary() || !names.hasKey("/EmbeddedFiles")) return;
        guarded([&] {
          QPDFNameTreeObjectHelper tree(names.getKey("/EmbeddedFiles"), pdf_);
          for (auto& [name, file] : tree) note_file(file);
        });
        names.removeKey("/EmbeddedFiles");
      });
    }
    if (dict.hasKey("/AF")) {
      Handle files = dict.getKey("/AF");
      if (files.isArray()) {
        for (auto& file : files.aitems()) note_file(file);
      } else {
        note_file(files);
      }
      dict.removeKey("/AF");
    }
    // A file entry reached any other way (an action, a structure element) keeps its
    // name but loses the file.
    if (dict.hasKey("/EF") || dict.hasKey("/RF")) {
      note_file(dict);
      dict.removeKey("/EF");
      dict.removeKey("/RF");
    }
    if (is_page && dict.getKey("/Annots").isArray()) {
      guarded([&] { drop_file_attachment_annotations(dict); });
    }
  }

  // File-attachment annotations exist only to carry their file: they leave, with their pop-ups.
  void drop_file_attachment_annotations(Handle page) {
    Handle annots = page.getKey("/Annots");
    std::set<QPDFObjGen> dropped;  // popups name their annotation as /Parent
    bool any = false;
    for (auto& annot : annots.aitems()) {
      if (!has_name(annot, "/Subtype", "/FileAttachment")) continue;
      any = true;
      note_file(annot.getKey("/FS"));
      if (annot.isIndirect()) dropped.insert(annot.getObjGen());
    }
    if (!any) return;
    Handle kept = Handle::newArray();
    for (auto& annot : annots.aitems()) {
      if (has_name(annot, "/Subtype", "/FileAttachment")) continue;
      Handle parent = annot.isDictionary() ? annot.getKey("/Parent") : Handle::newNull();
      if (has_name(annot, "/Subtype", "/Popup") && parent.isIndirect() &&
          dropped.contains(parent.getObjGen())) {
        continue;
      }
      kept.appendItem(annot);
    }
    // A new array: the old one may be shared with another page.
    page.replaceKey("/Annots", kept);
  }

  void note_file(Handle file) {
    if (file.isNull()) return;
    if (file.isIndirect() && !counted_files_.insert(file.getObjGen()).second) return;
    ++report_.attachments;
  }

  void clean_scripts(Handle dict, bool is_root, bool is_page) {
    if (is_root) {
      guarded([&] {
        Handle names = dict.getKey("/Names");
        if (!names.isDictionary() || !names.hasKey("/JavaScript")) return;
        guarded([&] {
          QPDFNameTreeObjectHelper tree(names.getKey("/JavaScript"), pdf_);
          for (auto& [name, action] : tree) count_chain(action);
        });
        names.removeKey("/JavaScript");
      });
      guarded([&] {
        if (!dict.hasKey("/OpenAction")) return;
        if (count_chain(dict.getKey("/OpenAction")) == 0) ++report_.automatic_actions;
        dict.removeKey("/OpenAction");
      });
      guarded([&] {
        Handle form = dict.getKey("/AcroForm");
        if (form.isDictionary() && form.hasKey("/XFA")) {
          form.removeKey("/XFA");
          report_.xfa = true;
        }
        dict.removeKey("/NeedsRendering");
      });
    }
    if (dict.hasKey("/AA")) {
      Handle events = dict.getKey("/AA");
      if (is_root || is_page) {
        // The document's and the pages' event actions all go, scripts or not.
        if (events.isDictionary()) {
          for (const auto& key : events.getKeys()) {
            if (count_chain(events.getKey(key)) == 0) ++report_.automatic_actions;
          }
        }
        dict.removeKey("/AA");
      } else if (events.isDictionary()) {
        // An annotation's or a field's: only the scripts go.
        Handle kept = Handle::newDictionary();
        bool changed = false;
        for (const auto& key : events.getKeys()) {
          Handle before = events.getKey(key);
          Handle action = without_scripts(before);
          changed |= action.isNull() || !action.isSameObjectAs(before);
          if (!action.isNull()) kept.replaceKey(key, action);
        }
        if (kept.getKeys().empty()) {
          dict.removeKey("/AA");
        } else if (changed) {
          dict.replaceKey("/AA", kept);
        }
      }
    }
    for (const char* key : {"/A", "/Next"}) {
      if (!dict.hasKey(key)) continue;
      Handle before = dict.getKey(key);
      Handle action = without_scripts(before);
      if (action.isNull()) {
        dict.removeKey(key);
      } else if (!action.isSameObjectAs(before)) {
        dict.replaceKey(key, action);
      }
    }
    // A script action reached some other way keeps nothing to run (nor does a rendition's
    // script).
    const bool rendition = has_name(dict, "/S", "/Rendition");
    if (rendition || is_script_action(dict)) {
      bool payload = false;
      for (const char* key : {"/JS", "/F", "/Win", "/Mac", "/Unix"}) {
        const bool runs = std::string_view(key) == "/JS" || !rendition;
        if (runs && dict.hasKey(key)) {
          dict.removeKey(key);
          payload = true;
        }
      }
      if (payload) note_script(dict);
    }
  }

  // The action chain starting at `action` without its script actions: a script action is
  // replaced by what follows it. Returns null when nothing is left, and `action` itself when it
  // holds no script (a structure element's /A of attributes stays as it is).
  Handle without_scripts(Handle action, int depth = 0) {
    // Past this depth a chain (only a hostile file nests actions so deep) leaves whole.
    constexpr int kMaxChain = 64;
    if (depth > kMaxChain) return Handle::newNull();
    if (action.isArray()) {
      Handle kept = Handle::newArray();
      bool changed = false;
      for (auto& item : action.aitems()) {
        Handle cleaned = without_scripts(item, depth + 1);
        if (cleaned.isArray() && !item.isArray()) {
          for (auto& inner : cleaned.aitems()) kept.appendItem(inner);
          changed = true;
        } else if (!cleaned.isNull()) {
          changed |= !cleaned.isSameObjectAs(item);
          kept.appendItem(cleaned);
        } else {
          changed = true;
        }
      }
      if (!changed) return action;
      if (kept.getArrayNItems() == 0) return Handle::newNull();
      return kept.getArrayNItems() == 1 ? kept.getArrayItem(0) : kept;
    }
    if (!is_script_action(action)) return action;
    note_script(action);
    if (!action.hasKey("/Next")) return Handle::newNull();
    // A script action met again (a loop, or a chain that several others share) gives what it
    // gave the first time; within a loop it gives nothing.
    const bool indirect = action.isIndirect();
    if (indirect) {
      auto [known, fresh] = replaced_.try_emplace(action.getObjGen(), Handle::newNull());
      if (!fresh) return known->second;
    }
    Handle result = following(without_scripts(action.getKey("/Next"), depth + 1));
    if (indirect) replaced_[action.getObjGen()] = result;
    return result;
  }

  // One action in place of the actions that followed a removed script: the first leads, the
  // others come after it.
  static Handle following(Handle next) {
    if (!next.isArray()) return next;
    Handle first = next.getArrayItem(0);
    if (!first.isDictionary() || first.hasKey("/Next")) return first;
    Handle rest = Handle::newArray();
    for (int i = 1; i < next.getArrayNItems(); ++i) rest.appendItem(next.getArrayItem(i));
    first.replaceKey("/Next", rest.getArrayNItems() == 1 ? rest.getArrayItem(0) : rest);
    return first;
  }

  // Counts the script actions of a chain that leaves whole; returns how many there were.
  int count_chain(Handle action) {
    int found = 0;
    std::vector<Handle> stack{action};
    std::set<QPDFObjGen> visited;
    while (!stack.empty()) {
      Handle item = stack.back();
      stack.pop_back();
      if (item.isIndirect() && !visited.insert(item.getObjGen()).second) continue;
      if (item.isArray()) {
        for (auto& inner : item.aitems()) stack.push_back(inner);
        continue;
      }
      if (!item.isDictionary()) continue;
      if (is_script_action(item)) {
        ++found;
        note_script(item);
      }
      if (item.hasKey("/Next")) stack.push_back(item.getKey("/Next"));
    }
    return found;
  }

  void note_script(Handle action) {
    if (action.isIndirect() && !counted_scripts_.insert(action.getObjGen()).second) return;
    ++report_.scripts;
  }

  QPDF& pdf_;
  Options options_;
  Handle root_;
  SanitizeReport report_;
  std::set<QPDFObjGen> seen_, counted_files_, counted_scripts_;
  std::map<QPDFObjGen, Handle> replaced_;
};

std::string counted(int n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool SanitizeReport::empty() const {
  return !metadata && attachments == 0 && scripts == 0 && !xfa && automatic_actions == 0 &&
         annotations == 0;
}

std::string SanitizeReport::summary() const {
  std::vector<std::string> parts;
  if (metadata) parts.push_back("document metadata");
  if (attachments > 0) parts.push_back(counted(attachments, "attached file", "attached files"));
  if (scripts > 0) {
    parts.push_back(counted(scripts, "script or launch action", "scripts or launch actions"));
  }
  if (xfa) parts.push_back("an XFA form");
  if (automatic_actions > 0) {
    parts.push_back(counted(automatic_actions, "automatic action", "automatic actions"));
  }
  if (annotations > 0) parts.push_back(counted(annotations, "annotation", "annotations"));
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

SanitizeReport sanitize_pdf(const std::string& path, bool remove_metadata, bool remove_attachments,
                            bool remove_javascript, bool remove_annotations) {
  auto pdf = load_pdf(path);
  const SanitizeReport report =
      Sanitizer(*pdf, {remove_metadata, remove_attachments, remove_javascript, remove_annotations})
          .run();
  replace_with_pdf(*pdf, path, "paperwren_sanitize_",
                   [](QPDFWriter& writer) { set_rewrite_options(writer, true); });
  return report;
}

}  // namespace paperwren
