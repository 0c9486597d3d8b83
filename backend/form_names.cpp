/*
 * Reads a PDF's interactive form through qpdf object handles. It walks the field tree from
 * /AcroForm /Fields and finds a widget's terminal field, qualified name, inherited type, flags and
 * value. It also turns values into text and text back into stored objects. Walks down /Kids and up
 * /Parent are bounded by MAX_PDF_TREE_DEPTH or a set of seen objects: walk and qualified_name
 * throw, while inherited_entry just stops. Values held in streams are decoded up to 1 MiB.
 */
#include "backend/form_names.hpp"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <set>
#include <stdexcept>

#include "backend/pdf_tree_depth.hpp"

namespace paperwren {

namespace {

// Depth first. Every named node is recorded, including ones with named kids. `seen` is shared by
// all top-level fields, so an object reached twice counts as a cycle.
void walk(QPDFObjectHandle node, std::set<QPDFObjGen>& seen,
          std::vector<std::pair<std::string, QPDFObjectHandle>>& out, int depth) {
  if (!node.isDictionary()) return;
  if (depth > MAX_PDF_TREE_DEPTH) throw std::runtime_error("The form's field tree is too deep.");
  // Only indirect objects carry an object number, so only they are tracked.
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
    throw std::runtime_error("The form's field tree has a cycle.");
  }
  if (node.hasKey("/T") || node.hasKey("/TM")) out.emplace_back(qualified_name(node), node);
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (!kids.isArray()) return;
  for (auto& kid : kids.aitems()) walk(kid, seen, out, depth + 1);
}

// Text values held in streams are read up to this many bytes; the rest of a larger stream (or
// of a compression bomb) is not decoded.
constexpr size_t MAX_STREAM_TEXT = 1 << 20;

// Sink at the end of the decoding pipeline; throwing from write stops the decoding once the cap
// would be passed.
class CappedText : public Pipeline {
 public:
  CappedText() : Pipeline("stream text", nullptr) {}
  void write(unsigned char const* data, size_t len) override {
    // Checked before appending, so a chunk that would cross the cap is dropped whole and the text
    // never exceeds it.
    if (text.size() + len > MAX_STREAM_TEXT) throw std::length_error("stream text too long");
    text.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
  std::string text;
};

std::string stream_text(QPDFObjectHandle stream) {
  CappedText sink;
  try {
    // Decoded at the generalized level with warnings suppressed. Any failure, including the cap,
    // keeps the partial text.
    stream.pipeStreamData(&sink, 0, qpdf_dl_generalized, true, false);
  } catch (const std::exception&) {
    // What was decoded before the failure is the text.
  }
  // Decoded as a PDF text string, so both PDFDocEncoding and UTF-16 with a byte order mark read.
  return QPDFObjectHandle::newString(sink.text).getUTF8Value();
}

std::string string_entry(QPDFObjectHandle dict, const std::string& key) {
  QPDFObjectHandle v = dict.getKey(key);
  // A missing or non-string entry gives an empty string, which becomes an empty part of a
  // qualified name.
  return v.isString() ? v.getUTF8Value() : std::string();
}

}  // namespace

bool is_non_empty(QPDFObjectHandle v) {
  if (v.isNull()) return false;
  if (v.isString()) return !v.getStringValue().empty();
  if (v.isArray()) return v.getArrayNItems() > 0;
  if (v.isDictionary()) return !v.getKeys().empty();
  if (v.isBool()) return v.getBoolValue();
  if (v.isInteger()) return v.getIntValue() != 0;
  if (v.isReal()) return v.getNumericValue() != 0;
  // Names, streams and any other kinds count as present.
  return true;
}

std::optional<QPDFObjectHandle> non_empty_entry(QPDFObjectHandle dict, const std::string& key) {
  if (!dict.isDictionary()) return std::nullopt;
  QPDFObjectHandle v = dict.getKey(key);
  if (!is_non_empty(v)) return std::nullopt;
  return v;
}

std::string text_form(QPDFObjectHandle v) {
  if (v.isName()) return v.getName();
  if (v.isString()) return v.getUTF8Value();
  if (v.isInteger()) return std::to_string(v.getIntValue());
  // The real is kept as written in the file, so "1.50" stays "1.50".
  if (v.isReal()) return v.getRealValue();
  if (v.isNull()) return "";
  if (v.isStream()) return stream_text(v);
  // Arrays, dictionaries and booleans come out in PDF syntax with references resolved: true gives
  // "true".
  return v.unparseResolved();
}

std::string field_value_text(QPDFObjectHandle v) {
  if (!v.isArray()) return text_form(v);
  std::string out;
  for (auto& item : v.aitems()) {
    // ["A", "B"] becomes "A\nB".
    if (!out.empty()) out += '\n';
    out += text_form(item);
  }
  return out;
}

bool is_widget(QPDFObjectHandle annot) {
  return annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/Widget");
}

QPDFObjectHandle widget_field_node(QPDFObjectHandle widget) {
  if (auto parent = non_empty_entry(widget, "/Parent"); parent && is_non_empty(*parent)) {
    if (parent->isDictionary()) return *parent;
  }
  return widget;
}

std::optional<QPDFObjectHandle> widget_field_name(QPDFObjectHandle widget) {
  // The field node's /T wins over the widget's own.
  if (auto t = non_empty_entry(widget_field_node(widget), "/T")) return t;
  return non_empty_entry(widget, "/T");
}

QPDFObjectHandle terminal_field(QPDFObjectHandle widget) {
  // A string /T marks a widget merged with its field.
  if (widget.isDictionary() && widget.getKey("/T").isString()) return widget;
  return widget_field_node(widget);
}

std::optional<std::string> widget_name(QPDFObjectHandle widget) {
  QPDFObjectHandle field = terminal_field(widget);
  if (!field.getKey("/T").isString() && !field.getKey("/TM").isString()) return std::nullopt;
  return qualified_name(field);
}

std::optional<QPDFObjectHandle> inherited_entry(QPDFObjectHandle widget, const std::string& key) {
  QPDFObjectHandle node = terminal_field(widget);
  // Bounded, so that a /Parent cycle ends the walk.
  for (int depth = 0; depth <= MAX_PDF_TREE_DEPTH && node.isDictionary(); ++depth) {
    if (auto v = non_empty_entry(node, key)) return v;
    node = node.getKey("/Parent");
  }
  // Also covers a widget whose own dictionary holds the key while its field does not.
  return non_empty_entry(widget, key);
}

long long widget_field_flags(QPDFObjectHandle widget) {
  auto ff = inherited_entry(widget, "/Ff");
  // A missing or non-integer /Ff counts as no flags.
  return ff && ff->isInteger() ? ff->getIntValue() : 0;
}

bool is_push_button(QPDFObjectHandle widget) {
  return widget_field_type(widget) == "/Btn" &&
         (widget_field_flags(widget) & FIELD_PUSHBUTTON) != 0;
}

bool is_check_box(QPDFObjectHandle widget) {
  return widget_field_type(widget) == "/Btn" &&
         (widget_field_flags(widget) & (FIELD_PUSHBUTTON | FIELD_RADIO)) == 0;
}

QPDFObjectHandle stored_value(QPDFObjectHandle widget, const std::string& value) {
  const auto text = QPDFObjectHandle::newUnicodeString(value);
  if (widget_field_type(widget) != "/Ch" || (widget_field_flags(widget) & FIELD_MULTISELECT) == 0) {
    return text;
  }
  auto chosen = QPDFObjectHandle::newArray();
  std::string line;
  // Runs to i == size so the last line is flushed; CR and LF both split, and blank lines are
  // dropped. "A\r\nB" gives ["A", "B"]. "A\n\n" gives one item, so the original text, breaks
  // included, is stored.
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] != '\n' && value[i] != '\r') {
      line += value[i];
      continue;
    }
    if (!line.empty()) chosen.appendItem(QPDFObjectHandle::newUnicodeString(line));
    line.clear();
  }
  return chosen.getArrayNItems() > 1 ? chosen : text;
}

bool is_terminal_field(QPDFObjectHandle node) {
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (!kids.isArray()) return true;
  for (auto& kid : kids.aitems()) {
    // Kids without /T or /TM are widgets, not fields.
    if (kid.isDictionary() && (kid.hasKey("/T") || kid.hasKey("/TM"))) return false;
  }
  return true;
}

std::string button_on_state(QPDFObjectHandle widget) {
  QPDFObjectHandle ap = widget.getKey("/AP");
  if (!ap.isDictionary()) return "/Yes";
  QPDFObjectHandle normal = ap.getKey("/N");
  if (!is_non_empty(normal) || !normal.isDictionary()) return "/Yes";
  // getKeys returns keys in sorted order, so "/Choice1" is found before "/Yes".
  for (const auto& key : normal.getKeys()) {
    if (key != "/Off") return key;
  }
  return "/Yes";
}

std::string widget_field_type(QPDFObjectHandle widget) {
  // text_form keeps a name's slash, so the result reads "/Tx", not "Tx".
  if (auto ft = inherited_entry(widget, "/FT")) return text_form(*ft);
  return "";
}

std::string widget_field_value(QPDFObjectHandle widget) {
  if (auto v = inherited_entry(widget, "/V")) return field_value_text(*v);
  return "";
}

std::string qualified_name(QPDFObjectHandle field) {
  std::vector<QPDFObjectHandle> chain;
  std::set<QPDFObjGen> seen;
  // Climbs until a non-dictionary or a node with /TM, which names everything above it.
  for (QPDFObjectHandle node = field; node.isDictionary(); node = node.getKey("/Parent")) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) {
      throw std::runtime_error("A form field's /Parent chain has a cycle.");
    }
    chain.push_back(node);
    if (node.hasKey("/TM")) break;
  }
  // From the outermost named ancestor inward.
  std::string name;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it == chain.rbegin()) {
      // A chain root "form" over "name" gives "form.name".
      name = it->hasKey("/TM") ? string_entry(*it, "/TM") : string_entry(*it, "/T");
    } else {
      name += "." + string_entry(*it, "/T");
    }
  }
  return name;
}

std::optional<std::vector<std::pair<std::string, QPDFObjectHandle>>> field_tree(QPDF& pdf) {
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  // A form without a /Fields array gives an empty list, not none.
  if (!form.isDictionary()) return std::nullopt;
  std::vector<std::pair<std::string, QPDFObjectHandle>> out;
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle fields = form.getKey("/Fields");
  if (fields.isArray()) {
    for (auto& field : fields.aitems()) walk(field, seen, out, 0);
  }
  return out;
}

}  // namespace paperwren
