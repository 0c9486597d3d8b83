#include "backend/page_resources.hpp"

#include <map>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend/pdf_tree_depth.hpp"

namespace paperwren {

namespace {

using Handle = QPDFObjectHandle;

struct ObjGenHash {
  size_t operator()(const QPDFObjGen& og) const {
    return std::hash<long long>()((static_cast<long long>(og.getObj()) << 16) ^ og.getGen());
  }
};
using ObjSet = std::unordered_set<QPDFObjGen, ObjGenHash>;

// The entries of a dictionary; none for anything else.
std::map<std::string, Handle> entries_of(Handle object) {
  return object.isDictionary() ? object.getDictAsMap() : std::map<std::string, Handle>{};
}

// The entry `key` of `object`'s dictionary `category`; null where either is missing (qpdf warns
// of every key looked up in something that is not a dictionary).
Handle entry_of(Handle object, const std::string& category, const std::string& key) {
  Handle dict = object.isDictionary() ? object.getKey(category) : Handle::newNull();
  return dict.isDictionary() ? dict.getKey(key) : Handle::newNull();
}

// The resource categories whose entries content refers to by name.
const std::set<std::string> NAMED_CATEGORIES = {
    "/ExtGState", "/ColorSpace", "/Pattern", "/Shading", "/XObject", "/Font", "/Properties"};

// Colour spaces that device colours of the content turn into without naming them.
const std::set<std::string> DEFAULT_SPACES = {"/DefaultGray", "/DefaultRGB", "/DefaultCMYK"};

// Keys that lead away from what a page draws: into the page tree, the field tree, links, threads
// and the structure tree. Following them would make every page share everything.
const std::set<std::string> NOT_DRAWN = {
    "/Parent", "/P",  "/Pg",   "/Dest", "/A",     "/AA",   "/PA", "/IRT",  "/Popup", "/B",
    "/SE",     "/SD", "/Next", "/Prev", "/First", "/Last", "/K",  "/Kids", "/V",     "/Thumb"};

bool is_page_tree_node(Handle object) {
  if (!object.isDictionary()) return false;
  Handle type = object.getKey("/Type");
  return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
}

// Calls `visit` for every indirect object that `object` holds, looking through the direct
// arrays, dictionaries and stream dictionaries inside it; leaves out the keys of NOT_DRAWN.
template <class Visit>
void indirect_children(Handle object, Visit&& visit, int depth = 0) {
  if (depth > MAX_PDF_TREE_DEPTH) return;
  if (object.isStream()) object = object.getDict();
  if (object.isArray()) {
    for (auto& item : object.aitems()) {
      if (item.isIndirect()) {
        visit(item);
      } else {
        indirect_children(item, visit, depth + 1);
      }
    }
  } else if (object.isDictionary()) {
    for (auto& [key, item] : object.ditems()) {
      if (NOT_DRAWN.count(key)) continue;
      if (item.isIndirect()) {
        visit(item);
      } else {
        indirect_children(item, visit, depth + 1);
      }
    }
  }
}

// Every indirect object reachable from `roots` by what is drawn, page tree nodes left out.
template <class Visit>
void walk_drawn(const std::vector<Handle>& roots, ObjSet& seen, Visit&& visit) {
  std::vector<Handle> pending;
  const auto push = [&](Handle child) {
    if (seen.insert(child.getObjGen()).second && !is_page_tree_node(child)) {
      pending.push_back(child);
    }
  };
  for (const auto& root : roots) {
    if (root.isIndirect()) {
      push(root);
    } else {
      indirect_children(root, push);
    }
  }
  while (!pending.empty()) {
    Handle object = pending.back();
    pending.pop_back();
    if (!visit(object)) continue;
    indirect_children(object, push);
  }
}

// What a page draws with: its resources (inherited ones pushed down already), its annotations'
// appearances and icons. Its content streams are its own and not followed.
std::vector<Handle> drawn_roots(Handle page) {
  std::vector<Handle> roots;
  roots.push_back(page.getKey("/Resources"));
  roots.push_back(page.getKey("/Group"));
  Handle annots = page.getKey("/Annots");
  if (annots.isArray()) {
    for (auto& annot : annots.aitems()) {
      if (!annot.isDictionary()) continue;
      roots.push_back(annot.getKey("/AP"));
      roots.push_back(annot.getKey("/MK"));
    }
  }
  return roots;
}

class ContentUnreadable : public std::runtime_error {
 public:
  ContentUnreadable() : std::runtime_error("content cannot be decoded") {}
};

// What one stream of content names, and which codes it shows in each font (by resource name).
struct ContentNames {
  std::set<std::string> names;
  std::map<std::string, std::set<unsigned char>> shown;
  // Text shown before the content chose a font: the font comes from whoever draws it.
  bool shows_unknown_font = false;
};

// Operands kept before an operator; a text array of more strings than this is not looked into.
constexpr size_t MAX_OPERANDS = 1 << 16;

void read_content(const std::string& content, ContentNames& out) {
  auto input = std::make_shared<BufferInputSource>("content", content);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  std::vector<QPDFTokenizer::Token> operands;
  std::string font;
  std::vector<std::string> saved_fonts;
  for (;;) {
    QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof) break;
    // Every name counts, operand or not: whatever it names stays, so nothing drawn can lose its
    // resource.
    if (type == QPDFTokenizer::tt_name) out.names.insert(token.getValue());
    if (type != QPDFTokenizer::tt_word) {
      if (operands.size() < MAX_OPERANDS) {
        operands.push_back(token);
      } else {
        // Strings past the bound would go uncounted: the glyphs shown cannot be told.
        out.shows_unknown_font = true;
      }
      continue;
    }
    const std::string& op = token.getValue();
    if (op == "ID") {
      // Inline image data is binary; the tokenizer steps over it as one token.
      char space = ' ';
      input->read(&space, 1);
      tokenizer.expectInlineImage(input);
    } else if (op == "q") {
      if (saved_fonts.size() < 4096) saved_fonts.push_back(font);
    } else if (op == "Q") {
      if (!saved_fonts.empty()) {
        font = saved_fonts.back();
        saved_fonts.pop_back();
      }
    } else if (op == "Tf") {
      for (const auto& operand : operands) {
        if (operand.getType() == QPDFTokenizer::tt_name) font = operand.getValue();
      }
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
      for (const auto& operand : operands) {
        if (operand.getType() != QPDFTokenizer::tt_string) continue;
        if (font.empty()) {
          out.shows_unknown_font = true;
          continue;
        }
        auto& codes = out.shown[font];
        for (char c : operand.getValue()) codes.insert(static_cast<unsigned char>(c));
      }
    }
    operands.clear();
  }
}

bool is_form(Handle object) {
  return object.isStream() && object.getDict().getKey("/Subtype").isNameAndEquals("/Form");
}

bool is_tiling_pattern(Handle object) { return object.isStream(); }

bool is_type3(Handle font) {
  return font.isDictionary() && font.getKey("/Subtype").isNameAndEquals("/Type3");
}

bool has_resources(Handle owner) {
  Handle dict = owner.isStream() ? owner.getDict() : owner;
  return dict.getKey("/Resources").isDictionary();
}

// Whether the font's encoding names every glyph it draws in its differences: with a base
// encoding, a code the differences leave out still draws a glyph.
bool glyphs_named_by_differences(Handle font) {
  Handle encoding = font.getKey("/Encoding");
  return encoding.isDictionary() && encoding.getKey("/Differences").isArray() &&
         !encoding.hasKey("/BaseEncoding");
}

// The glyph a Type 3 font draws for `code`: its encoding's difference for it, if any.
std::string glyph_name(Handle font, unsigned char code) {
  Handle differences = entry_of(font, "/Encoding", "/Differences");
  if (!differences.isArray()) return {};
  long long next = -1;
  std::string found;
  for (auto& item : differences.aitems()) {
    if (item.isInteger()) {
      next = item.getIntValue();
    } else if (item.isName()) {
      if (next == code) found = item.getName();
      if (next >= 0) ++next;
    }
  }
  return found;
}

class Trimmer {
 public:
  Trimmer(QPDF& pdf, const std::set<QPDFObjGen>& used) : pdf_(pdf) {
    for (const auto& og : used) used_.insert(og);
  }

  bool run() {
    std::vector<Handle> pages;
    for (auto& page : pdf_.getAllPages()) pages.push_back(page);
    find_sharers(pages);
    for (auto& page : pages) {
      if (!page.isIndirect() || !reaches_used_.count(page.getObjGen())) continue;
      if (!needs_reading(page)) continue;
      // A page whose content or resources the library cannot follow keeps what it has: the
      // other pages still lose what they do not use.
      try {
        trim_page(page);
      } catch (const std::exception&) {
        complete_ = false;
      }
      settle(page);
    }
    trim_glyphs();
    return complete_;
  }

 private:
  // Marks every object (pages included) from which a remaining page's drawing reaches an object
  // the removed page used: the drawing graph of all pages is walked once, without reading any
  // stream, and followed back from those objects.
  void find_sharers(const std::vector<Handle>& pages) {
    std::unordered_map<QPDFObjGen, std::vector<QPDFObjGen>, ObjGenHash> holders;
    ObjSet seen;
    std::vector<Handle> pending;
    for (auto& page : pages) {
      if (!page.isIndirect()) continue;
      const QPDFObjGen holder = page.getObjGen();
      const auto note = [&](Handle child) {
        holders[child.getObjGen()].push_back(holder);
        if (seen.insert(child.getObjGen()).second && !is_page_tree_node(child)) {
          pending.push_back(child);
        }
      };
      for (auto& root : drawn_roots(page)) {
        if (root.isIndirect()) {
          note(root);
        } else {
          indirect_children(root, note);
        }
      }
      while (!pending.empty()) {
        Handle object = pending.back();
        pending.pop_back();
        const QPDFObjGen og = object.getObjGen();
        indirect_children(object, [&](Handle child) {
          holders[child.getObjGen()].push_back(og);
          if (seen.insert(child.getObjGen()).second && !is_page_tree_node(child)) {
            pending.push_back(child);
          }
        });
      }
    }
    std::vector<QPDFObjGen> reached;
    for (const auto& og : used_) {
      if (seen.count(og) && reaches_used_.insert(og).second) reached.push_back(og);
    }
    while (!reached.empty()) {
      const QPDFObjGen og = reached.back();
      reached.pop_back();
      auto it = holders.find(og);
      if (it == holders.end()) continue;
      for (const auto& holder : it->second) {
        if (reaches_used_.insert(holder).second) reached.push_back(holder);
      }
    }
  }

  // Whether reading the page can take anything of the removed page out of the file: it reaches an
  // object the removed page used that no page read so far keeps, or a Type 3 font whose glyphs
  // depend on every page that shows them.
  bool needs_reading(Handle page) const {
    bool needed = false;
    ObjSet seen;
    walk_drawn(drawn_roots(page), seen, [&](Handle object) {
      const QPDFObjGen og = object.getObjGen();
      if (needed || !reaches_used_.count(og) || settled_.count(og)) return false;
      if (used_.count(og)) needed = true;
      return !needed;
    });
    return needed;
  }

  // Notes what a page read keeps of the removed page's objects: whoever reaches only those need
  // not be read. Type 3 fonts settle only once every page is read.
  void settle(Handle page) {
    ObjSet seen;
    walk_drawn(drawn_roots(page), seen, [&](Handle object) {
      const QPDFObjGen og = object.getObjGen();
      if (!reaches_used_.count(og) || is_type3(object)) return false;
      if (used_.count(og)) settled_.insert(og);
      return true;
    });
  }

  bool shares(Handle object) const {
    return !object.isIndirect() || reaches_used_.count(object.getObjGen()) > 0;
  }

  // Any doubt about an owner that reaches the removed page's objects means some may stay.
  void doubt(Handle owner) {
    Handle dict = owner.isStream() ? owner.getDict() : owner;
    if (shares(dict.getKey("/Resources")) || shares(owner)) complete_ = false;
  }

  const ContentNames& parsed(Handle stream) {
    const bool cacheable = stream.isIndirect();
    if (cacheable) {
      auto it = parsed_.find(stream.getObjGen());
      if (it != parsed_.end()) return it->second;
    }
    ContentNames names;
    std::shared_ptr<Buffer> data;
    try {
      data = stream.getStreamData(qpdf_dl_generalized);
    } catch (const std::exception&) {
      throw ContentUnreadable();
    }
    read_content(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                 names);
    if (!cacheable) {
      scratch_ = std::move(names);
      return scratch_;
    }
    return parsed_.emplace(stream.getObjGen(), std::move(names)).first->second;
  }

  void trim_page(Handle page) {
    QPDFPageObjectHelper helper(page);
    ContentNames names;
    try {
      for (auto& stream : helper.getPageContents()) {
        if (!stream.isStream()) continue;
        // One page's streams are one content: a font chosen in one is used in the next.
        std::shared_ptr<Buffer> data;
        try {
          data = stream.getStreamData(qpdf_dl_generalized);
        } catch (const std::exception&) {
          throw ContentUnreadable();
        }
        page_text_.append(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        page_text_ += '\n';
      }
      read_content(page_text_, names);
      page_text_.clear();
    } catch (const ContentUnreadable&) {
      page_text_.clear();
      doubt(page);
      return;
    }
    // Appearances and icons without resources of their own draw with the page's.
    std::vector<Handle> drawn_here;
    for (auto& annot : helper.getAnnotations()) {
      Handle dict = annot.getObjectHandle();
      if (!dict.isDictionary()) continue;
      Handle appearances = dict.getKey("/AP");
      for (const char* kind : {"/N", "/R", "/D"}) {
        Handle ap = appearances.isDictionary() ? appearances.getKey(kind) : Handle::newNull();
        if (ap.isStream()) {
          drawn_here.push_back(ap);
        } else if (ap.isDictionary()) {
          for (auto& [state, stream] : entries_of(ap)) {
            if (stream.isStream()) drawn_here.push_back(stream);
          }
        }
      }
      Handle icons = dict.getKey("/MK");
      for (const char* kind : {"/I", "/RI", "/IX"}) {
        Handle icon = icons.isDictionary() ? icons.getKey(kind) : Handle::newNull();
        if (icon.isStream()) drawn_here.push_back(icon);
      }
    }
    for (auto& stream : drawn_here) {
      if (has_resources(stream)) continue;
      try {
        merge(names, parsed(stream));
      } catch (const ContentUnreadable&) {
        doubt(page);
        return;
      }
    }
    trim_owner(page, std::move(names), 0);
    for (auto& stream : drawn_here) {
      if (has_resources(stream)) stream_owner(stream, 1);
    }
  }

  static void merge(ContentNames& into, const ContentNames& from) {
    into.names.insert(from.names.begin(), from.names.end());
    for (const auto& [font, codes] : from.shown)
      into.shown[font].insert(codes.begin(), codes.end());
    into.shows_unknown_font |= from.shows_unknown_font;
  }

  // A form, tiling pattern, soft mask group, appearance or icon with resources of its own.
  void stream_owner(Handle stream, int depth) {
    if (!shares(stream) || !shares(stream.getDict().getKey("/Resources"))) return;
    if (stream.isIndirect() && !owners_done_.insert(stream.getObjGen()).second) return;
    if (depth > MAX_PDF_TREE_DEPTH) {
      doubt(stream);
      return;
    }
    ContentNames names;
    try {
      names = parsed(stream);
    } catch (const ContentUnreadable&) {
      doubt(stream);
      return;
    }
    Handle dict = stream.getDict();
    trim_owner(dict, std::move(names), depth);
  }

  // Adds to `names` what the owner's content draws through content without resources of its
  // own (forms, patterns, soft mask groups, Type 3 glyphs), which looks its names up in the
  // owner's resources; records the glyphs shown in shared Type 3 fonts.
  void add_borrowed_names(Handle resources, ContentNames& names) {
    std::set<std::string> done_names;
    std::set<std::pair<std::string, unsigned char>> done_glyphs;
    bool changed = true;
    while (changed) {
      changed = false;
      const std::set<std::string> current = names.names;
      for (const auto& name : current) {
        if (!done_names.insert(name).second) continue;
        std::vector<Handle> borrowers;
        Handle form = entry_of(resources, "/XObject", name);
        if (is_form(form) && !has_resources(form)) borrowers.push_back(form);
        Handle pattern = entry_of(resources, "/Pattern", name);
        if (is_tiling_pattern(pattern) && !has_resources(pattern)) borrowers.push_back(pattern);
        Handle state = entry_of(resources, "/ExtGState", name);
        if (state.isDictionary()) {
          Handle group = entry_of(state, "/SMask", "/G");
          if (group.isStream() && !has_resources(group)) borrowers.push_back(group);
          // A font set by a graphics state shows glyphs this reading cannot tell.
          if (state.hasKey("/Font")) glyphs_uncertain_ = true;
        }
        for (auto& borrower : borrowers) {
          merge(names, parsed(borrower));
          changed = true;
        }
      }
      const auto shown = names.shown;
      for (const auto& [font_name, codes] : shown) {
        Handle font = entry_of(resources, "/Font", font_name);
        if (!is_type3(font)) continue;
        note_shown(font, codes);
        if (has_resources(font)) continue;
        if (!glyphs_named_by_differences(font)) {
          changed |= borrow_every_glyph(font_name, font, names, done_glyphs);
          continue;
        }
        for (unsigned char code : codes) {
          if (!done_glyphs.insert({font_name, code}).second) continue;
          Handle proc = entry_of(font, "/CharProcs", glyph_name(font, code));
          if (!proc.isStream()) continue;
          merge(names, parsed(proc));
          changed = true;
        }
      }
      // Text in a font chosen by whoever draws this content may use any Type 3 font listed here.
      if (names.shows_unknown_font) {
        for (auto& [font_name, font] : entries_of(resources.getKey("/Font"))) {
          if (is_type3(font) && !has_resources(font)) {
            changed |= borrow_every_glyph(font_name, font, names, done_glyphs);
          }
        }
      }
    }
    if (names.shows_unknown_font) glyphs_uncertain_ = true;
  }

  // Counts the names of every glyph of a font without resources for the owner; says whether any
  // glyph was new.
  bool borrow_every_glyph(const std::string& font_name, Handle font, ContentNames& names,
                          std::set<std::pair<std::string, unsigned char>>& done) {
    // Code 0 with the font's name marks the whole font as counted.
    if (!done.insert({font_name + " *", 0}).second) return false;
    for (auto& [glyph, proc] : entries_of(font.getKey("/CharProcs"))) {
      if (proc.isStream()) merge(names, parsed(proc));
    }
    return true;
  }

  void note_shown(Handle font, const std::set<unsigned char>& codes) {
    if (!font.isIndirect() || !used_.count(font.getObjGen())) return;
    auto& entry = shown_[font.getObjGen()];
    entry.insert(codes.begin(), codes.end());
  }

  // Replaces the owner's /Resources by a copy of its own that keeps only what its content names,
  // then does the same for what the kept entries draw.
  void trim_owner(Handle owner, ContentNames names, int depth) {
    Handle resources = owner.getKey("/Resources");
    if (!resources.isDictionary() || !shares(resources)) return;
    try {
      add_borrowed_names(resources, names);
    } catch (const ContentUnreadable&) {
      doubt(owner);
      return;
    }
    Handle copy = Handle::newDictionary();
    for (auto& [category, entries] : entries_of(resources)) {
      if (!NAMED_CATEGORIES.count(category) || !entries.isDictionary()) {
        copy.replaceKey(category, entries);
        continue;
      }
      Handle kept = Handle::newDictionary();
      for (auto& [name, value] : entries_of(entries)) {
        if (names.names.count(name) || (category == "/ColorSpace" && DEFAULT_SPACES.count(name))) {
          kept.replaceKey(name, value);
        }
      }
      copy.replaceKey(category, kept);
    }
    owner.replaceKey("/Resources", copy);

    for (auto& [name, value] : entries_of(copy.getKey("/XObject"))) {
      if (is_form(value) && has_resources(value)) stream_owner(value, depth + 1);
    }
    for (auto& [name, value] : entries_of(copy.getKey("/Pattern"))) {
      if (is_tiling_pattern(value) && has_resources(value)) stream_owner(value, depth + 1);
    }
    for (auto& [name, value] : entries_of(copy.getKey("/ExtGState"))) {
      Handle mask = value.isDictionary() ? value.getKey("/SMask") : Handle::newNull();
      Handle group = mask.isDictionary() ? mask.getKey("/G") : Handle::newNull();
      if (group.isStream() && has_resources(group)) stream_owner(group, depth + 1);
    }
    for (auto& [name, value] : entries_of(copy.getKey("/Font"))) {
      if (is_type3(value) && value.isIndirect() && used_.count(value.getObjGen())) {
        shared_fonts_.insert(value.getObjGen());
      } else if (is_type3(value) && has_resources(value)) {
        // A font the removed page never named keeps all its glyphs; its resources are trimmed
        // to what they draw.
        type3_owner(value, nullptr, depth + 1);
      }
    }
  }

  // A Type 3 font draws its glyphs with its own resources; `glyphs` limits them to those kept.
  void type3_owner(Handle font, const std::set<std::string>* glyphs, int depth) {
    if (!shares(font) || !shares(font.getKey("/Resources"))) return;
    if (font.isIndirect() && !owners_done_.insert(font.getObjGen()).second) return;
    if (depth > MAX_PDF_TREE_DEPTH) {
      doubt(font);
      return;
    }
    ContentNames names;
    try {
      for (auto& [glyph, proc] : entries_of(font.getKey("/CharProcs"))) {
        if (glyphs && !glyphs->count(glyph)) continue;
        if (proc.isStream()) merge(names, parsed(proc));
      }
    } catch (const ContentUnreadable&) {
      doubt(font);
      return;
    }
    trim_owner(font, std::move(names), depth);
  }

  // A Type 3 font the removed page shared keeps only the glyphs that remaining content shows.
  void trim_glyphs() {
    for (const auto& og : shared_fonts_) {
      Handle font = pdf_.getObject(og);
      Handle procs = font.getKey("/CharProcs");
      // Content that could not be read, or text in a font this reading cannot tell, may show
      // any glyph.
      if (!complete_ || glyphs_uncertain_ || !procs.isDictionary() ||
          !glyphs_named_by_differences(font)) {
        complete_ = false;
        type3_owner(font, nullptr, 1);
        continue;
      }
      std::set<std::string> glyphs;
      for (unsigned char code : shown_[og]) {
        const std::string glyph = glyph_name(font, code);
        if (!glyph.empty()) glyphs.insert(glyph);
      }
      Handle kept = Handle::newDictionary();
      for (auto& [glyph, proc] : entries_of(procs)) {
        if (glyphs.count(glyph)) kept.replaceKey(glyph, proc);
      }
      font.replaceKey("/CharProcs", kept);
      type3_owner(font, &glyphs, 1);
    }
  }

  QPDF& pdf_;
  ObjSet used_;
  ObjSet reaches_used_;
  ObjSet settled_;
  ObjSet owners_done_;
  std::set<QPDFObjGen> shared_fonts_;
  std::map<QPDFObjGen, std::set<unsigned char>> shown_;
  std::unordered_map<QPDFObjGen, ContentNames, ObjGenHash> parsed_;
  ContentNames scratch_;
  std::string page_text_;
  bool glyphs_uncertain_ = false;
  bool complete_ = true;
};

}  // namespace

RemovedPageResources::RemovedPageResources(Handle page) {
  ObjSet seen;
  if (page.isIndirect()) seen.insert(page.getObjGen());
  walk_drawn(drawn_roots(page), seen, [&](Handle object) {
    used_.insert(object.getObjGen());
    return true;
  });
}

bool RemovedPageResources::trim(QPDF& pdf) const {
  if (used_.empty()) return true;
  return Trimmer(pdf, used_).run();
}

}  // namespace paperwren
