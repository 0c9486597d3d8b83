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

#include "backend/page_tree_count.hpp"
#include "backend/pdf_backend.hpp"
#include "backend/pdf_file_writer.hpp"
#include "security/secure_pdf.hpp"
#include "security/write_failure.hpp"

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

// The kinds of content, in the words that a refusal names them by.
constexpr const char* METADATA = "metadata";
constexpr const char* ATTACHMENTS = "attached files";
constexpr const char* SCRIPTS = "scripts";
constexpr const char* ANNOTATIONS = "annotations";

// Only counts for the report: a failure leaves a number short, never content in the file.
template <class Step>
void counting(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

bool has_name(Handle dict, const char* key, const char* name) {
  return dict.isDictionary() && dict.getKey(key).isNameAndEquals(name);
}

// A URI that runs a script where it is opened: "javascript:" (or "vbscript:"), read as browsers
// read a scheme, past leading spaces and control characters, with tabs and line breaks inside
// it ignored and letters in either case.
bool is_script_uri(Handle uri) {
  if (!uri.isString()) return false;
  std::string scheme;
  for (const char c : uri.getUTF8Value()) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 && scheme.empty()) continue;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return scheme == "javascript" || scheme == "vbscript";
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter || scheme.size() >= 10) return false;
    scheme += static_cast<char>(c | 0x20);
  }
  return false;
}

// An action that runs something: a script, a program, a command of an embedded player, or a
// link whose address is a script.
bool is_script_action(Handle action) {
  if (!action.isDictionary()) return false;
  Handle type = action.getKey("/S");
  if (!type.isName()) return false;
  const std::string name = type.getName();
  return name == "/JavaScript" || name == "/Launch" || name == "/RichMediaExecute" ||
         (name == "/URI" && is_script_uri(action.getKey("/URI")));
}

// What a script action carries to run, by the key it is kept under.
constexpr const char* RUNNABLE[] = {"/JS", "/F", "/Win", "/Mac", "/Unix", "/CMD", "/URI"};

// The page objects of the page tree, which a page without its /Type still belongs to: every
// leaf under a node, each node read once.
std::set<QPDFObjGen> page_objects(QPDF& pdf) {
  std::set<QPDFObjGen> pages, nodes;
  std::vector<std::pair<Handle, int>> stack{{pdf.getRoot().getKey("/Pages"), 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node.isIndirect() || !node.isDictionary() || depth > MAX_PDF_TREE_DEPTH) continue;
    Handle kids = node.getKey("/Kids");
    if (!kids.isArray()) {
      pages.insert(node.getObjGen());
    } else if (nodes.insert(node.getObjGen()).second) {
      for (auto& kid : kids.aitems()) stack.emplace_back(kid, depth + 1);
    }
  }
  return pages;
}

class Sanitizer {
 public:
  Sanitizer(QPDF& pdf, SanitizeOptions options)
      : pdf_(pdf), options_(options), pages_(page_objects(pdf)) {}

  // The removals, each attempted on its own; the kinds of those that failed are in `failed`.
  SanitizeReport run(std::set<std::string>& failed) {
    failed_ = &failed;
    Handle trailer = pdf_.getTrailer();
    root_ = pdf_.getRoot();
    if (options_.metadata) {
      // A new dictionary rather than emptying the old one: in a damaged file /Info can point at
      // any object, the page tree included, and the old object may be used elsewhere.
      attempt(METADATA, [&] {
        Handle info = trailer.getKey("/Info");
        if (info.isDictionary() && !info.getKeys().empty()) report_.metadata = true;
        trailer.replaceKey("/Info", pdf_.makeIndirectObject(Handle::newDictionary()));
      });
    }
    walk(trailer);
    return report_;
  }

 private:
  // Runs one removal; a failure is kept for the caller, and the other removals still run.
  template <class Step>
  void attempt(const char* kind, Step&& step) {
    try {
      step();
    } catch (const std::exception&) {
      failed_->insert(kind);
    }
  }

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
        clean(dict, node);
        for (const auto& key : dict.getKeys()) stack.push_back(dict.getKey(key));
      } else if (node.isArray()) {
        for (int i = node.getArrayNItems() - 1; i >= 0; --i) stack.push_back(node.getArrayItem(i));
      }
    }
  }

  void clean(Handle dict, Handle node) {
    // The same object, also when a damaged file's trailer holds the catalog in place.
    const bool is_root = node.isSameObjectAs(root_);
    const bool is_page = has_name(dict, "/Type", "/Page") ||
                         (node.isIndirect() && pages_.contains(node.getObjGen()));
    if (options_.metadata) {
      attempt(METADATA, [&] {
        for (const char* key : {"/Metadata", "/PieceInfo"}) {
          if (dict.hasKey(key)) {
            dict.removeKey(key);
            report_.metadata = true;
          }
        }
      });
    }
    if (options_.attachments) {
      attempt(ATTACHMENTS, [&] { clean_attachments(dict, is_root, is_page); });
    }
    if (options_.javascript) attempt(SCRIPTS, [&] { clean_scripts(dict, is_root, is_page); });
    if (options_.annotations && is_page && dict.hasKey("/Annots")) {
      attempt(ANNOTATIONS, [&] {
        Handle annots = dict.getKey("/Annots");
        if (annots.isArray()) report_.annotations += annots.getArrayNItems();
        dict.removeKey("/Annots");
      });
    }
  }

  void clean_attachments(Handle dict, bool is_root, bool is_page) {
    if (is_root) {
      Handle names = dict.getKey("/Names");
      if (names.isDictionary() && names.hasKey("/EmbeddedFiles")) {
        counting([&] {
          QPDFNameTreeObjectHelper tree(names.getKey("/EmbeddedFiles"), pdf_);
          for (auto& [name, file] : tree) note_file(file);
        });
        names.removeKey("/EmbeddedFiles");
      }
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
    // A file-attachment annotation that something else still names (a structure element, say)
    // stays in the file without its file, name included.
    if (has_name(dict, "/Subtype", "/FileAttachment") && dict.hasKey("/FS")) {
      note_file(dict.getKey("/FS"));
      dict.removeKey("/FS");
    }
    if (is_page && dict.getKey("/Annots").isArray()) drop_file_attachment_annotations(dict);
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
      attempt(SCRIPTS, [&] {
        Handle names = dict.getKey("/Names");
        if (!names.isDictionary() || !names.hasKey("/JavaScript")) return;
        counting([&] {
          QPDFNameTreeObjectHelper tree(names.getKey("/JavaScript"), pdf_);
          for (auto& [name, action] : tree) count_chain(action);
        });
        names.removeKey("/JavaScript");
      });
      attempt(SCRIPTS, [&] {
        if (!dict.hasKey("/OpenAction")) return;
        if (count_chain(dict.getKey("/OpenAction")) == 0) ++report_.automatic_actions;
        dict.removeKey("/OpenAction");
      });
      attempt(SCRIPTS, [&] {
        Handle form = dict.getKey("/AcroForm");
        if (form.isDictionary() && form.hasKey("/XFA")) {
          form.removeKey("/XFA");
          report_.xfa = true;
        }
        dict.removeKey("/NeedsRendering");
      });
    }
    // A 3D artwork's script, run when the artwork is loaded; the artwork itself stays.
    if (dict.hasKey("/OnInstantiate")) {
      note_script(dict.getKey("/OnInstantiate"));
      dict.removeKey("/OnInstantiate");
    }
    // The scripts an embedded player loads when it starts.
    if (dict.hasKey("/Scripts") &&
        (has_name(dict, "/Type", "/RichMediaActivation") || dict.hasKey("/Condition"))) {
      note_script(dict.getKey("/Scripts"));
      dict.removeKey("/Scripts");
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
      for (const char* key : RUNNABLE) {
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
    constexpr int MAX_CHAIN = 64;
    if (depth > MAX_CHAIN) return Handle::newNull();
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
  SanitizeOptions options_;
  std::set<QPDFObjGen> pages_;
  std::set<std::string>* failed_ = nullptr;
  Handle root_;
  SanitizeReport report_;
  std::set<QPDFObjGen> seen_, counted_files_, counted_scripts_;
  std::map<QPDFObjGen, Handle> replaced_;
};

// What the document still holds of the selected kinds, judged on everything that a writer of it
// writes (all that the trailer reaches) by rules of its own, apart from the walk above: a removal
// that failed without an error, or one the walk never tried, is still found.
std::set<std::string> leftovers(QPDF& pdf, SanitizeOptions options) {
  std::set<std::string> found;
  Handle root = pdf.getRoot();
  Handle names = root.getKey("/Names");
  const bool names_dict = names.isDictionary();
  Handle info = pdf.getTrailer().getKey("/Info");
  if (options.metadata && info.isDictionary() && !info.getKeys().empty()) found.insert(METADATA);
  if (options.attachments && names_dict && names.hasKey("/EmbeddedFiles")) {
    found.insert(ATTACHMENTS);
  }
  if (options.javascript) {
    Handle form = root.getKey("/AcroForm");
    if (root.hasKey("/OpenAction") || root.hasKey("/AA") ||
        (names_dict && names.hasKey("/JavaScript")) ||
        (form.isDictionary() && form.hasKey("/XFA"))) {
      found.insert(SCRIPTS);
    }
  }
  const std::set<QPDFObjGen> pages = page_objects(pdf);
  std::set<QPDFObjGen> seen;
  std::vector<Handle> stack{pdf.getTrailer()};
  while (!stack.empty()) {
    Handle node = stack.back();
    stack.pop_back();
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
    if (node.isArray()) {
      for (auto& item : node.aitems()) stack.push_back(item);
      continue;
    }
    Handle dict = node.isStream() ? node.getDict() : node;
    if (!dict.isDictionary()) continue;
    const bool page = node.isIndirect() && pages.contains(node.getObjGen());
    // One pass over the entries: most dictionaries hold none of these keys.
    bool runnable = false;
    for (auto& [key, value] : dict.ditems()) {
      stack.push_back(value);
      if (key == "/Metadata" || key == "/PieceInfo") {
        if (options.metadata) found.insert(METADATA);
      } else if (key == "/EF" || key == "/RF" || key == "/AF") {
        if (options.attachments) found.insert(ATTACHMENTS);
      } else if (key == "/OnInstantiate" || (key == "/AA" && page)) {
        if (options.javascript) found.insert(SCRIPTS);
      } else if (key == "/Annots" && page) {
        if (options.annotations) found.insert(ANNOTATIONS);
        // A file-attachment annotation is only an icon without its file; on a page it still
        // offers one.
        if (options.attachments && value.isArray()) {
          for (auto& annot : value.aitems()) {
            if (has_name(annot, "/Subtype", "/FileAttachment")) found.insert(ATTACHMENTS);
          }
        }
      } else if (key == "/Type") {
        if (options.attachments && node.isStream() && value.isNameAndEquals("/EmbeddedFile")) {
          found.insert(ATTACHMENTS);
        }
      } else if (key == "/S") {
        runnable = value.isName();
      }
    }
    if (runnable && options.javascript) {
      const bool rendition = dict.getKey("/S").isNameAndEquals("/Rendition");
      if (rendition || is_script_action(dict)) {
        for (const char* key : RUNNABLE) {
          if (dict.hasKey(key) && (!rendition || std::string_view(key) == "/JS")) {
            found.insert(SCRIPTS);
          }
        }
      }
    }
  }
  return found;
}

// "a, b and c"
std::string listed(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// The kinds in words, in the order the question names them.
std::string kinds_text(const std::set<std::string>& kinds) {
  std::vector<std::string> parts;
  for (const char* kind : {METADATA, ATTACHMENTS, SCRIPTS, ANNOTATIONS}) {
    if (kinds.contains(kind)) parts.push_back(kind);
  }
  return listed(parts);
}

std::string not_removed(const std::set<std::string>& kinds) {
  return "Sanitizing could not remove the document's " + kinds_text(kinds) +
         ", so the document was left as it was.";
}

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
  return listed(parts);
}

void verify_sanitized(const std::string& path, const SanitizeOptions& options) {
  auto pdf = load_pdf(path);
  const auto left = leftovers(*pdf, options);
  if (!left.empty()) throw SecurityError("The document still holds " + kinds_text(left) + ".");
}

SanitizeReport sanitize_pdf(const std::string& path, const SanitizeOptions& options) {
  auto pdf = load_pdf(path);
  std::set<std::string> failed;
  const SanitizeReport report = Sanitizer(*pdf, options).run(failed);
  if (!failed.empty()) throw SecurityError(not_removed(failed));
  // The file is replaced only by a document that holds none of it.
  const auto left = leftovers(*pdf, options);
  if (!left.empty()) throw SecurityError(not_removed(left));
  try {
    replace_with_pdf(*pdf, path, "paperwren_sanitize_",
                     [](QPDFWriter& writer) { set_rewrite_options(writer, true); });
  } catch (const std::exception& e) {
    throw SecurityError(write_failure(e, "the sanitized document"));
  }
  return report;
}

}  // namespace paperwren
