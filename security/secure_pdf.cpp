#include "security/secure_pdf.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <system_error>

#include "backend/block_file_source.hpp"
#include "backend/form_pruning.hpp"
#include "backend/page_references.hpp"
#include "backend/page_resources.hpp"
#include "backend/page_tree_count.hpp"
#include "backend/pdf_backend.hpp"
#include "backend/pdf_file_writer.hpp"
#include "backend/structure_links.hpp"
#include "platform/files.hpp"
#include "platform/flate_image.hpp"
#include "platform/renderer/renderer.hpp"
#include "security/app_security.hpp"
#include "security/write_failure.hpp"

namespace paperwren {

namespace {

// Measured on rendered text pages at 300 dpi: the Up row filter at zlib level 3 is within 3% of
// the smallest output (adaptive filters, level 6) at a quarter of its time; higher levels and
// the other filters cost far more time than they save in size.
constexpr int RASTER_ZLIB_LEVEL = 3;
constexpr RowFilter RASTER_ROW_FILTER = RowFilter::up;

using Handle = QPDFObjectHandle;

// The pixel rows and columns [first, last] that a rectangle covers, or false when it lies wholly
// outside [0, limit). Products are truncated toward zero and both corners are included.
bool pixel_span(double a, double b, double scale, int limit, int& first, int& last) {
  const double lo = std::trunc(std::min(a, b) * scale);
  const double hi = std::trunc(std::max(a, b) * scale);
  if (hi < 0 || lo >= limit) return false;
  first = static_cast<int>(std::max(lo, 0.0));
  last = static_cast<int>(std::min(hi, static_cast<double>(limit - 1)));
  return true;
}

void burn_black(RasterImage& image, const std::vector<PageRect>& rects, double scale) {
  for (const auto& r : rects) {
    if (std::isnan(r.x1) || std::isnan(r.y1) || std::isnan(r.x2) || std::isnan(r.y2)) {
      throw std::invalid_argument("A redaction mark has no valid position on the page.");
    }
    int x0, x1, y0, y1;
    if (!pixel_span(r.x1, r.x2, scale, image.width(), x0, x1)) continue;
    if (!pixel_span(r.y1, r.y2, scale, image.height(), y0, y1)) continue;
    const size_t bytes = static_cast<size_t>(x1 - x0 + 1) * image.channels();
    for (int y = y0; y <= y1; ++y) std::memset(image.pixel(x0, y), 0, bytes);
  }
}

// The size of the page image, which outlives its pixels.
struct ImageShape {
  int width = 0;
  int height = 0;
  int channels = 0;
};

// The image's pixels come in later, from `fill_image`: the trimming that runs before reads every
// page's content, and the page image is a large stream with nothing in it to find.
Handle make_image_stream(QPDF& pdf, const ImageShape& image) {
  Handle stream = Handle::newStream(&pdf);
  Handle dict = stream.getDict();
  dict.replaceKey("/Type", Handle::newName("/XObject"));
  dict.replaceKey("/Subtype", Handle::newName("/Image"));
  dict.replaceKey("/Width", Handle::newInteger(image.width));
  dict.replaceKey("/Height", Handle::newInteger(image.height));
  dict.replaceKey("/ColorSpace", Handle::newName("/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", Handle::newInteger(8));
  Handle parms = Handle::newDictionary();
  parms.replaceKey("/Predictor", Handle::newInteger(15));
  parms.replaceKey("/Colors", Handle::newInteger(image.channels));
  parms.replaceKey("/BitsPerComponent", Handle::newInteger(8));
  parms.replaceKey("/Columns", Handle::newInteger(image.width));
  stream.replaceStreamData(std::string(), Handle::newName("/FlateDecode"), parms);
  return stream;
}

// Puts the compressed pixels into the page image, to be written as they are: the writer would
// otherwise decompress and compress them again.
void fill_image(Handle image_page, std::string data) {
  Handle stream = image_page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
  Handle parms = stream.getDict().getKey("/DecodeParms");
  stream.replaceStreamData(std::move(data), Handle::newName("/FlateDecode"), parms);
  stream.setFilterOnWrite(false);
}

// An upright page of `size` points whose only content is `image` stretched over all of it.
Handle make_image_page(QPDF& pdf, const ImageShape& image, DisplaySize size) {
  Handle xobjects = Handle::newDictionary();
  xobjects.replaceKey("/Im0", make_image_stream(pdf, image));
  Handle resources = Handle::newDictionary();
  resources.replaceKey("/XObject", xobjects);

  Handle width = Handle::newReal(size.width, 4, true);
  Handle height = Handle::newReal(size.height, 4, true);
  const std::string content =
      "q " + width.unparse() + " 0 0 " + height.unparse() + " 0 0 cm /Im0 Do Q\n";

  Handle page = Handle::newDictionary();
  page.replaceKey("/Type", Handle::newName("/Page"));
  page.replaceKey("/MediaBox", Handle::newArray(std::vector<Handle>{
                                   Handle::newInteger(0), Handle::newInteger(0), width, height}));
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", Handle::newStream(&pdf, content));
  return page;
}

// Swaps the page for the image page in place, so that anything still pointing at the old page
// (a link on another page, say) now reaches the image page and no reference can carry the old
// content or its annotations into the new file.
void replace_page(QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages, size_t index,
                  const Handle& image_page) {
  std::set<QPDFObjGen> kept_annotations;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i == index) continue;
    for (auto& annot : pages[i].getAnnotations()) {
      kept_annotations.insert(annot.getObjectHandle().getObjGen());
    }
  }
  for (auto& annot : pages[index].getAnnotations()) {
    const QPDFObjGen og = annot.getObjectHandle().getObjGen();
    if (og.isIndirect() && !kept_annotations.count(og)) pdf.replaceObject(og, Handle::newNull());
  }
  pdf.replaceObject(pages[index].getObjectHandle().getObjGen(), image_page);
}

// The form of the pages that stay, with the form's appearance defaults; the redacted page's
// widgets have left their fields already. A field that still names a widget of the redacted page
// (a kid whose /Parent points elsewhere, in a damaged file) leaves whole, since its value can hold
// the text that was redacted; so does every other form-wide entry (XFA data holds the values of
// all fields, scripts and the calculation order point at fields that left).
class KeptForm {
 public:
  explicit KeptForm(const std::set<QPDFObjGen>& redacted) : redacted_(redacted) {}

  Handle build(Handle form) {
    if (!form.isDictionary()) return Handle::newNull();
    Handle out = Handle::newDictionary();
    for (const char* key : {"/DA", "/DR", "/NeedAppearances", "/Q", "/SigFlags"}) {
      if (form.hasKey(key)) out.replaceKey(key, form.getKey(key));
    }
    Handle fields = Handle::newArray();
    Handle old_fields = form.getKey("/Fields");
    if (old_fields.isArray()) {
      for (auto& field : old_fields.aitems()) {
        if (keep(field, 0)) fields.appendItem(field);
      }
    }
    out.replaceKey("/Fields", fields);
    return out;
  }

 private:
  bool on_redacted_page(const Handle& node) const {
    return node.isIndirect() && redacted_.count(node.getObjGen()) > 0;
  }

  // Whether `node` stays in the field tree; takes the redacted page's widgets out of its kids.
  bool keep(Handle node, int depth) {
    if (!node.isDictionary() || on_redacted_page(node)) return false;
    // A node met twice (a cycle, or a field listed twice) is dropped the second time.
    if (depth > MAX_PDF_TREE_DEPTH ||
        (node.isIndirect() && !seen_.insert(node.getObjGen()).second)) {
      return false;
    }
    Handle kids = node.getKey("/Kids");
    if (!kids.isArray()) return true;
    const bool had_kids = kids.getArrayNItems() > 0;
    bool widget_on_page = false;
    for (int i = kids.getArrayNItems() - 1; i >= 0; --i) {
      Handle kid = kids.getArrayItem(i);
      // A kid without a name of its own is a widget of this very field.
      const bool is_widget = kid.isDictionary() && !kid.hasKey("/T");
      if (on_redacted_page(kid)) {
        widget_on_page |= is_widget;
        kids.eraseItem(i);
      } else if (!is_widget && !keep(kid, depth + 1)) {
        kids.eraseItem(i);
      }
    }
    return !widget_on_page && !(had_kids && kids.getArrayNItems() == 0);
  }

  const std::set<QPDFObjGen>& redacted_;
  std::set<QPDFObjGen> seen_;
};

// The annotations of page `index` that no other page shows too.
std::set<QPDFObjGen> annotations_leaving(std::vector<QPDFPageObjectHelper>& pages, size_t index) {
  std::set<QPDFObjGen> elsewhere;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i == index) continue;
    for (auto& annot : pages[i].getAnnotations()) {
      elsewhere.insert(annot.getObjectHandle().getObjGen());
    }
  }
  std::set<QPDFObjGen> leaving;
  for (auto& annot : pages[index].getAnnotations()) {
    const QPDFObjGen og = annot.getObjectHandle().getObjGen();
    if (og.isIndirect() && !elsewhere.count(og)) leaving.insert(og);
  }
  return leaving;
}

bool has_entries(Handle object) { return object.isDictionary() && !object.getKeys().empty(); }

bool name_tree_has_entries(QPDF& pdf, Handle tree) {
  if (!tree.isDictionary()) return false;
  try {
    QPDFNameTreeObjectHelper helper(tree, pdf);
    return helper.begin() != helper.end();
  } catch (const std::exception&) {
    return true;  // a damaged tree still holds whatever it holds
  }
}

// A jump within the document, which a bookmark or the opening view may keep: a destination, or a
// go-to action with nothing chained after it.
bool is_plain_jump(Handle target) {
  if (target.isArray() || target.isName() || target.isString()) return true;
  return target.isDictionary() && target.getKey("/S").isNameAndEquals("/GoTo") &&
         !target.hasKey("/Next");
}

// Whether the actions chained after a go-to do anything besides further go-tos, which only move
// the view again. Walks a bounded number of actions, since a damaged file can chain them without
// end; what lies beyond counts as something.
bool chain_does_more(Handle next) {
  constexpr int MAX_CHAINED = 1000;
  std::vector<Handle> pending{next};
  std::set<QPDFObjGen> seen;
  int visited = 0;
  while (!pending.empty()) {
    Handle action = pending.back();
    pending.pop_back();
    if (action.isArray()) {
      if (++visited > MAX_CHAINED) return true;
      for (auto& item : action.aitems()) pending.push_back(item);
      continue;
    }
    if (!action.isDictionary()) continue;
    if (action.isIndirect() && !seen.insert(action.getObjGen()).second) continue;
    if (++visited > MAX_CHAINED || !action.getKey("/S").isNameAndEquals("/GoTo")) return true;
    pending.push_back(action.getKey("/Next"));
  }
  return false;
}

// The jump of a go-to action that has further actions chained after it, without them; the action
// itself stays as it is for the links on other pages that may share it. Null for anything else.
Handle jump_without_chain(Handle action) {
  if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/GoTo") ||
      !action.hasKey("/Next")) {
    return Handle::newNull();
  }
  Handle jump = action.shallowCopy();
  jump.removeKey("/Next");
  return jump;
}

// The document-level content that the rebuild leaves behind, named for the user; only what the
// document has.
RedactionReport what_leaves(QPDF& pdf) {
  RedactionReport report;
  Handle root = pdf.getRoot();
  Handle names = root.getKey("/Names");
  Handle names_of = names.isDictionary() ? names : Handle::newDictionary();
  if (name_tree_has_entries(pdf, names_of.getKey("/EmbeddedFiles")) || root.hasKey("/AF")) {
    report.removed.push_back("attachments");
  }
  if (has_entries(pdf.getTrailer().getKey("/Info")) || root.hasKey("/Metadata")) {
    report.removed.push_back("document metadata");
  }
  Handle open = root.getKey("/OpenAction");
  Handle form = root.getKey("/AcroForm");
  if (name_tree_has_entries(pdf, names_of.getKey("/JavaScript")) || root.hasKey("/AA") ||
      (!open.isNull() && !is_plain_jump(open)) || (form.isDictionary() && form.hasKey("/XFA"))) {
    report.removed.push_back("scripts");
  }
  if (root.hasKey("/StructTreeRoot")) report.removed.push_back("accessibility tags");
  return report;
}

// Adds the outline, the named destinations and a plain opening view to `kept`. Outline items keep
// their titles and jumps; any other action goes.
// Says whether an outline item lost an action.
bool keep_navigation(QPDF& pdf, std::map<std::string, Handle>& kept) {
  bool dropped_actions = false;
  Handle root = pdf.getRoot();
  Handle outlines = root.getKey("/Outlines");
  if (outlines.isDictionary()) {
    for_each_outline_item(pdf, [&](Handle& item) {
      // A bookmark that jumps and then runs more keeps its jump; what ran after it goes.
      Handle action = item.getKey("/A");
      if (Handle jump = jump_without_chain(action); !jump.isNull()) {
        dropped_actions |= chain_does_more(action.getKey("/Next"));
        item.replaceKey("/A", jump);
      } else if (item.hasKey("/A") && !is_plain_jump(action)) {
        item.removeKey("/A");
        dropped_actions = true;
      }
    });
    kept["/Outlines"] = outlines;
  }
  Handle names = root.getKey("/Names");
  if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
    Handle only_dests = Handle::newDictionary();
    only_dests.replaceKey("/Dests", names.getKey("/Dests"));
    kept["/Names"] = only_dests;
  }
  kept["/Dests"] = root.getKey("/Dests");
  Handle open = root.getKey("/OpenAction");
  if (is_plain_jump(open)) kept["/OpenAction"] = open;
  return dropped_actions;
}

// Gives the document a new catalog that holds a flat page tree and `kept` entries, and drops the
// other trailer entries (the document information among them); /Size and /ID stay, as the
// linearising writer builds its cross-reference streams on them.
void keep_only_pages(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages,
                     const std::map<std::string, Handle>& kept) {
  Handle kids = Handle::newArray();
  Handle tree = pdf.makeIndirectObject(Handle::newDictionary());
  tree.replaceKey("/Type", Handle::newName("/Pages"));
  for (const auto& page : pages) {
    Handle oh = page.getObjectHandle();
    oh.replaceKey("/Parent", tree);
    kids.appendItem(oh);
  }
  tree.replaceKey("/Kids", kids);
  tree.replaceKey("/Count", Handle::newInteger(static_cast<long long>(pages.size())));

  Handle catalog = Handle::newDictionary();
  catalog.replaceKey("/Type", Handle::newName("/Catalog"));
  catalog.replaceKey("/Pages", tree);
  for (auto [key, value] : kept) {
    if (!value.isNull()) catalog.replaceKey(key, value);
  }

  Handle trailer = pdf.getTrailer();
  for (const auto& key : trailer.getKeys()) {
    if (key != "/Size" && key != "/ID") trailer.removeKey(key);
  }
  trailer.replaceKey("/Root", pdf.makeIndirectObject(catalog));
  pdf.updateAllPagesCache();
}

// Below this resolution a redacted page is too coarse to read; a page that fits the pixel budget
// only below it is refused.
constexpr int MIN_REDACTION_DPI = 72;

using Clock = std::chrono::steady_clock;

double raster_pixels(DisplaySize size, int dpi) {
  const double scale = dpi / 72.0;
  return rendered_extent(size.width, scale) * rendered_extent(size.height, scale);
}

// The highest resolution up to `dpi` whose raster of the page has at most `max_pixels`; 0 when
// none does.
int dpi_within_pixels(DisplaySize size, int dpi, double max_pixels) {
  const double at_dpi = raster_pixels(size, dpi);
  if (at_dpi <= max_pixels) return dpi;
  if (!(at_dpi > 0) || !std::isfinite(at_dpi) || !(max_pixels > 0)) return 0;
  // Pixels grow with the square of the resolution; rounding up to whole pixels may cost a step.
  int d = static_cast<int>(dpi * std::sqrt(max_pixels / at_dpi));
  while (d > 0 && !(raster_pixels(size, d) <= max_pixels)) --d;
  while (d + 1 < dpi && raster_pixels(size, d + 1) <= max_pixels) ++d;
  return d;
}

// What the stages after the render are expected to take for the raster at `dpi`.
Clock::duration work_after_render(DisplaySize size, int dpi) {
  const std::chrono::duration<double, std::nano> work(
      static_cast<double>(REDACTION_WORK_PER_PIXEL.count()) * raster_pixels(size, dpi));
  return std::chrono::duration_cast<Clock::duration>(work);
}

// The highest resolution up to `dpi`, and not below `floor_dpi`, whose stages after the render
// take at most `time`.
int dpi_within_time(DisplaySize size, int dpi, int floor_dpi, Clock::duration time) {
  const double pixels = std::chrono::duration<double, std::nano>(time).count() /
                        static_cast<double>(REDACTION_WORK_PER_PIXEL.count());
  return std::max(floor_dpi, dpi_within_pixels(size, dpi, pixels));
}

RedactionClock& redaction_clock() {
  static RedactionClock clock;
  return clock;
}

// Ends the redaction, with the file untouched, once the time is gone: a stage that starts after
// the bound would make the user wait beyond it.
void check_time(Clock::time_point deadline) {
  if (redaction_now() >= deadline) throw RenderTimeout(REDACTION_TOO_SLOW);
}

// The resolution to try after an attempt at `dpi` ran out of its time `took`, with `left` of the
// limit to go: drawing time grows with the pixels, the square of the resolution, so the next one
// is chosen to need at most half of what is left, and at most half the resolution.
int next_redaction_dpi(int dpi, int floor_dpi, std::chrono::steady_clock::duration took,
                       std::chrono::steady_clock::duration left) {
  const double share =
      took.count() > 0 ? 0.5 * static_cast<double>(left.count()) / took.count() : 0;
  const double fitting = dpi * std::sqrt(std::max(share, 0.0));
  const double next = std::min({fitting, dpi / 2.0, static_cast<double>(dpi - 1)});
  return std::max(floor_dpi, static_cast<int>(next));
}

// Whether the page yields any text other than white space.
bool has_text(const RenderDocument& doc, int page_index);

// Unicode white space: a page whose text is made only of it has no text to expose.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

RedactionRender& redaction_render() {
  static RedactionRender render;
  return render;
}

}  // namespace

void set_redaction_render(RedactionRender render) { redaction_render() = std::move(render); }

void set_redaction_clock(RedactionClock clock) { redaction_clock() = std::move(clock); }

Clock::time_point redaction_now() { return redaction_clock() ? redaction_clock()() : Clock::now(); }

int redaction_dpi_within_budget(DisplaySize size, int dpi) {
  const double memory_pixels =
      (MAX_REDACTION_MEMORY - REDACTION_MEMORY_SET_APART) / REDACTION_BYTES_PER_PIXEL;
  return dpi_within_pixels(size, dpi, std::min(MAX_REDACTION_PIXELS, memory_pixels));
}

void _atomic_replace(const std::string& tmp, const std::string& target) {
  replace_file(tmp, target);
}

RedactionReport secure_redact_raster(const std::string& path, int page_index,
                                     const std::vector<PageRect>& rects, int dpi,
                                     std::optional<Clock::time_point> deadline) {
  if (dpi < 1) throw std::invalid_argument("The redaction resolution must be at least 1 dpi.");
  // One bound for every stage: the user waits for all of them.
  const Clock::time_point end = deadline ? *deadline : redaction_now() + render_time_limit();

  std::string image_data;
  ImageShape image_size;
  DisplaySize size;
  int chosen = 0;
  {
    RasterImage raster;
    // The renderer lets go of the file before the object library reads it.
    RenderDocument doc(path);
    size = doc.page_size(page_index);
    const int floor_dpi = std::min(dpi, MIN_REDACTION_DPI);
    chosen = redaction_dpi_within_budget(size, dpi);
    if (chosen < floor_dpi) throw SecurityError(REDACTION_TOO_LARGE);
    for (;;) {
      const Clock::duration left = end - redaction_now();
      if (left <= Clock::duration::zero()) throw RenderTimeout(REDACTION_TOO_SLOW);
      // The stages after the render grow with its pixels, so the resolution comes down before
      // the render until they fit in half of the time left; an attempt above the floor gets half
      // of what remains after them, so that a lower resolution still has time.
      if (chosen > floor_dpi) {
        chosen = std::min(chosen, dpi_within_time(size, chosen, floor_dpi, left / 2));
      }
      const Clock::duration after = work_after_render(size, chosen);
      const Clock::duration for_render = chosen > floor_dpi ? (left - after) / 2 : left - after;
      const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(for_render);
      if (limit.count() <= 0) throw RenderTimeout(REDACTION_TOO_SLOW);
      const double scale = chosen / 72.0;
      const auto started = redaction_now();
      try {
        raster = redaction_render() ? redaction_render()(doc, page_index, scale, limit)
                                    : doc.render(page_index, scale, limit);
        burn_black(raster, rects, scale);
        break;
      } catch (const RenderTimeout&) {
        // Fewer pixels often finish in time; only the lowest resolution gives up.
        if (chosen <= floor_dpi) throw;
        chosen =
            next_redaction_dpi(chosen, floor_dpi, redaction_now() - started, end - redaction_now());
      }
    }
    check_time(end);
    // Compressed before the document is read, so that the raster is gone by then.
    image_data = deflate_png_rows(raster, RASTER_ZLIB_LEVEL, RASTER_ROW_FILTER);
    image_size = {raster.width(), raster.height(), raster.channels()};
  }
  check_time(end);

  auto pdf = load_pdf(path);
  pdf->pushInheritedAttributesToPage();
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  if (page_index < 0 || static_cast<size_t>(page_index) >= pages.size()) {
    throw std::out_of_range("Page index " + std::to_string(page_index) +
                            " is outside the document.");
  }
  const RemovedPageResources drawn(pages[page_index].getObjectHandle());
  std::set<QPDFObjGen> redacted_annotations = annotations_leaving(pages, page_index);
  RedactionReport report = what_leaves(*pdf);
  Handle root = pdf->getRoot();
  // The page's widgets leave their fields; fields with widgets elsewhere stay with those.
  std::vector<Handle> widgets;
  for (auto& annot : pages[page_index].getAnnotations("/Widget")) {
    if (redacted_annotations.count(annot.getObjectHandle().getObjGen())) {
      widgets.push_back(annot.getObjectHandle());
    }
  }
  report.removed_fields = detach_widgets(*pdf, widgets);
  // Optional content and page labels hold no page content: without them layers hidden on the
  // other pages would show, and the pages would lose their numbering. Bookmarks and named
  // destinations that led to the page lead to its image.
  std::map<std::string, Handle> kept = {
      {"/AcroForm", KeptForm(redacted_annotations).build(root.getKey("/AcroForm"))},
      {"/OCProperties", root.getKey("/OCProperties")},
      {"/PageLabels", root.getKey("/PageLabels")}};
  if (keep_navigation(*pdf, kept) &&
      std::find(report.removed.begin(), report.removed.end(), "scripts") == report.removed.end()) {
    report.removed.push_back("scripts");
  }
  // The structure tree is not written: a link into it on another page would bring it back.
  drop_structure_links(*pdf, false);
  const Handle image_page = make_image_page(*pdf, image_size, size);
  replace_page(*pdf, pages, static_cast<size_t>(page_index), image_page);
  // The pixels go in only after the trimming, so that it never reads them.
  report.objects_may_remain = !drawn.trim(*pdf);
  fill_image(image_page, std::move(image_data));
  keep_only_pages(*pdf, pages, kept);
  check_time(end);

  const int page_count = static_cast<int>(pages.size());
  const auto write_checked = [&](const fs::path& temp) {
    write_pdf_file(*pdf, temp, [](QPDFWriter& writer) { set_rewrite_options(writer, true); });
    check_time(end);
    // The file is replaced only by a document that shows the same pages and no text on the
    // redacted one, so a redaction never reports a failure after it changed the file.
    RenderDocument check(temp.string());
    if (check.page_count() != page_count) {
      throw std::runtime_error("The redacted document does not show the pages it should.");
    }
    if (has_text(check, page_index)) throw std::runtime_error(TEXT_REMAINS);
  };
  replace_through_temp_file(path, "paperwren_secure_", write_checked, /*durable=*/false);
  report.dpi = chosen;
  return report;
}

namespace {

bool has_text(const RenderDocument& doc, int page_index) {
  const auto chars = doc.page_text(page_index);
  return std::any_of(chars.begin(), chars.end(),
                     [](const TextChar& c) { return !is_space(c.code); });
}

}  // namespace

VerifyResult verify_no_text_in_redacted_regions(const std::string& path, int page_index,
                                                const std::vector<PageRect>&) {
  if (has_text(RenderDocument(path), page_index)) return {false, TEXT_REMAINS};
  return {true, VERIFIED_TEXT_FREE};
}

namespace {

// The page count that the page tree's root states, as written.
std::string stated_page_count(QPDF& pdf) {
  return pdf.getRoot().getKey("/Pages").getKey("/Count").unparseResolved();
}

// Whether the file at `path` opens with `password`; false only for a refused password, any other
// failure passes.
bool opens_with_password(const std::string& path, const std::string& password) {
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  try {
    pdf.processInputSource(std::make_shared<BlockFileSource>(path), password.c_str());
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) return false;
    throw;
  }
  return true;
}

}  // namespace

void verify_protected_copy(const std::string& copy, const std::string& password,
                           const std::string& page_count) {
  try {
    validate_pdf_candidate(copy);
    if (opens_with_password(copy, "")) throw SecurityError(COPY_OPENS_WITHOUT_PASSWORD);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processInputSource(std::make_shared<BlockFileSource>(copy), password.c_str());
    int revision = 0, permissions = 0, version = 0;
    QPDF::encryption_method_e streams{}, strings{}, files{};
    if (!pdf.isEncrypted(revision, permissions, version, streams, strings, files) ||
        revision != 6 || version != 5 || streams != QPDF::e_aesv3 || strings != QPDF::e_aesv3) {
      throw SecurityError(COPY_NOT_AES256);
    }
    if (stated_page_count(pdf) != page_count) throw SecurityError(COPY_UNSOUND);
    // The first page's content decrypted, as the save check draws the first page (its filters
    // are the document's own affair); a file that reads only through repairs is not sound.
    Handle node = pdf.getRoot().getKey("/Pages");
    for (int depth = 0; depth < MAX_PDF_TREE_DEPTH; ++depth) {
      Handle kids = node.getKey("/Kids");
      if (!kids.isArray() || kids.getArrayNItems() == 0) break;
      node = kids.getArrayItem(0);
    }
    if (node.isDictionary() && !node.hasKey("/Kids")) {
      for (auto& content : QPDFPageObjectHelper(node).getPageContents()) content.getRawStreamData();
    }
    if (pdf.anyWarnings()) throw SecurityError(COPY_UNSOUND);
  } catch (const SecurityError&) {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "paperwren: %s\n", e.what());
    throw SecurityError(COPY_UNSOUND);
  }
}

void encrypt_copy(const std::string& source, const std::string& target,
                  const std::string& user_password,
                  const std::optional<std::string>& owner_password) {
  if (user_password.empty()) throw SecurityError(PASSWORD_REQUIRED);
  // An empty owner password would open the copy with no password at all.
  const std::string& owner =
      owner_password && !owner_password->empty() ? *owner_password : user_password;

  // The copy is a file like any save: a device, pipe or read-only file at the path stays as it is.
  try {
    check_save_target(target);
  } catch (const AppSecurityError& e) {
    throw SecurityError(e.what());
  }
  auto pdf = load_pdf(source);
  try {
    const std::string pages = stated_page_count(*pdf);
    replace_through_temp_file(
        target, ".paperwren_protect_",
        [&](const fs::path& temp) {
          write_pdf_file(*pdf, temp, [&](QPDFWriter& writer) {
            set_rewrite_options(writer, false);
            writer.setR6EncryptionParameters(
                user_password.c_str(), owner.c_str(),
                /*allow_accessibility=*/true, /*allow_extract=*/false,
                /*allow_assemble=*/false, /*allow_annotate_and_form=*/true,
                /*allow_form_filling=*/true, /*allow_modify_other=*/false, qpdf_r3p_full,
                /*encrypt_metadata_aes=*/true);
          });
          // A copy that is not what it claims to be never replaces anything.
          verify_protected_copy(temp.string(), user_password, pages);
          give_saved_file_mode(temp, target);
        },
        /*durable=*/true);
  } catch (const SecurityError&) {
    throw;
  } catch (const std::exception& e) {
    throw SecurityError(write_failure(e, "the protected copy"));
  }
}

}  // namespace paperwren
