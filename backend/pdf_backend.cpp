#include "backend/pdf_backend.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <map>
#include <optional>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "backend/block_file_source.hpp"
#include "backend/object_numbers.hpp"
#include "backend/page_tree_count.hpp"
#include "backend/pdf_file_writer.hpp"
#include "platform/files.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

namespace {

// US Letter, which every reader shows for a page that has no /MediaBox anywhere in its chain.
constexpr MediaBoxSize LETTER{612, 792};

// The /MediaBox of a page, looked up through the page tree when the page has none; Letter when
// no node of a sound chain from the page up to the root has one. A chain that is broken (a node
// the library could not read, a loop) gives none.
std::optional<MediaBoxSize> stored_media_box(QPDFObjectHandle node) {
  QPDFObjectHandle box;
  for (int depth = 0; !box.isInitialized(); ++depth) {
    if (!node.isDictionary() || depth > MAX_PDF_TREE_DEPTH) return std::nullopt;
    if (node.hasKey("/MediaBox")) {
      box = node.getKey("/MediaBox");
    } else if (!node.hasKey("/Parent")) {
      return LETTER;
    } else {
      node = node.getKey("/Parent");
    }
  }
  if (!box.isRectangle()) return std::nullopt;
  // As stored: a box with reversed corners gives negative sides.
  auto at = [&](int i) { return box.getArrayItem(i).getNumericValue(); };
  return MediaBoxSize{at(2) - at(0), at(3) - at(1)};
}

MediaBoxSize media_box_size(QPDFObjectHandle page) {
  const auto size = stored_media_box(page);
  if (!size) throw std::runtime_error("The page has no valid media box.");
  return *size;
}

constexpr const char* DAMAGED = "The PDF is damaged and cannot be repaired.";
constexpr const char* TREE_DAMAGED = "The PDF's page tree is damaged.";
constexpr const char* PASSWORD = "The PDF is protected by a password and cannot be opened.";

// The library's text, which may hold the work copy's path, is for standard error only.
void log_library_error(const std::exception& e) {
  std::fprintf(stderr, "paperwren: %s\n", e.what());
}

std::vector<QPDFPageObjectHelper> pages_of(QPDF& pdf) {
  try {
    return QPDFPageDocumentHelper(pdf).getAllPages();
  } catch (const std::runtime_error& e) {
    log_library_error(e);
    throw DocumentError(TREE_DAMAGED);
  }
}

// The object library's own page list, without a helper object per page.
const std::vector<QPDFObjectHandle>& page_objects_of(QPDF& pdf) {
  try {
    return pdf.getAllPages();
  } catch (const std::runtime_error& e) {
    log_library_error(e);
    throw DocumentError(TREE_DAMAGED);
  }
}

// The page objects of the object library's page list. Its page list ignores /Count and gives a
// page that the tree names twice a copy of its own.
std::vector<PageObjectId> page_ids(QPDF& pdf) {
  const auto& pages = page_objects_of(pdf);
  std::vector<PageObjectId> ids;
  ids.reserve(pages.size());
  for (const auto& page : pages) {
    const QPDFObjGen og = page.getObjGen();
    ids.push_back({og.getObj(), og.getGen()});
  }
  return ids;
}

// Replaces the page tree with one node that lists the pages in the object library's order, each
// with the attributes it used to inherit.
void rebuild_page_tree(QPDF& pdf) {
  QPDFPageDocumentHelper helper(pdf);
  helper.pushInheritedAttributesToPage();
  const auto pages = pages_of(pdf);
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  for (const auto& page : pages) kids.appendItem(page.getObjectHandle());
  QPDFObjectHandle node = QPDFObjectHandle::newDictionary();
  node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  node.replaceKey("/Kids", kids);
  node.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  node = pdf.makeIndirectObject(node);
  for (auto page : pages) page.getObjectHandle().replaceKey("/Parent", node);
  pdf.getRoot().replaceKey("/Pages", node);
  pdf.updateAllPagesCache();
}

// The attributes a page takes from the nodes above it when it has none of its own.
constexpr const char* INHERITABLE[] = {"/MediaBox", "/CropBox", "/Resources", "/Rotate"};

// Gives `page` what it inherits through its /Parent chain, read as far as the chain is sound.
void copy_inherited_attributes(QPDFObjectHandle page) {
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle node = page.getKey("/Parent");
  for (int depth = 0; node.isDictionary() && depth <= MAX_PDF_TREE_DEPTH; ++depth) {
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    for (const char* key : INHERITABLE) {
      if (!page.hasKey(key) && node.hasKey(key)) page.replaceKey(key, node.getKey(key));
    }
    node = node.getKey("/Parent");
  }
}

// Walks the page tree depth first, handing every dictionary under a node that is not itself a
// node to `visit` until it returns false. Nodes met again are passed by, so loops end.
template <typename Visit>
void visit_tree_leaves(QPDF& pdf, const Visit& visit) {
  struct Frame {
    QPDFObjectHandle kids;
    int next = 0;
  };
  std::vector<Frame> stack;
  std::set<QPDFObjGen> nodes;
  const auto enter = [&](QPDFObjectHandle node) {
    if (stack.size() > static_cast<size_t>(MAX_PDF_TREE_DEPTH)) return;
    if (node.isIndirect() && !nodes.insert(node.getObjGen()).second) return;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) stack.push_back({kids, 0});
  };
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (root.isDictionary()) enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.kids.getArrayNItems()) {
      stack.pop_back();
      continue;
    }
    QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
    if (!kid.isDictionary()) continue;
    if (!kid.getKey("/Type").isNameAndEquals("/Page") && kid.hasKey("/Kids")) {
      enter(kid);
    } else if (!visit(kid)) {
      return;
    }
  }
}

// Whether the tree lists as a page an object that says it is something else (a font, say),
// which the object library's page list would take for a page, retyping it.
bool tree_lists_other_objects(QPDF& pdf) {
  bool other = false;
  visit_tree_leaves(pdf, [&](QPDFObjectHandle kid) {
    QPDFObjectHandle type = kid.getKey("/Type");
    other = type.isName() && type.getName() != "/Page";
    return !other;
  });
  return other;
}

// The pages as readers' repair finds them where the page tree gives none or cannot be walked:
// every dictionary of /Type /Page, each once, in the order a walk of the tree reaches them
// (nodes met again are passed by), else in the order the file holds them. Stops past `limit`.
std::vector<QPDFObjectHandle> salvaged_pages(QPDF& pdf, size_t limit) {
  std::vector<QPDFObjectHandle> pages;
  std::set<QPDFObjGen> taken;
  const auto take = [&](QPDFObjectHandle obj) {
    if (pages.size() <= limit && obj.isIndirect() && obj.isDictionary() &&
        obj.getKey("/Type").isNameAndEquals("/Page") && taken.insert(obj.getObjGen()).second) {
      pages.push_back(obj);
    }
    return pages.size() <= limit;
  };
  visit_tree_leaves(pdf, take);
  if (!pages.empty()) return pages;

  // File order: by the offset of each object, or of the object stream that holds it.
  const auto table = pdf.getXRefTable();
  std::map<int, qpdf_offset_t> offsets;
  for (const auto& [og, entry] : table) {
    if (entry.getType() == 1) offsets[og.getObj()] = entry.getOffset();
  }
  std::vector<std::tuple<qpdf_offset_t, int, QPDFObjGen>> order;
  for (const auto& [og, entry] : table) {
    if (entry.getType() == 1) {
      order.emplace_back(entry.getOffset(), -1, og);
    } else if (entry.getType() == 2) {
      const auto stream = offsets.find(entry.getObjStreamNumber());
      if (stream != offsets.end())
        order.emplace_back(stream->second, entry.getObjStreamIndex(), og);
    }
  }
  std::sort(order.begin(), order.end());
  for (const auto& [offset, index, og] : order) {
    if (pages.size() > limit) break;
    take(pdf.getObject(og));
  }
  return pages;
}

// Replaces the page tree with one node that lists `pages`, each with the attributes it used to
// inherit.
void replace_page_tree(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages) {
  for (const auto& page : pages) copy_inherited_attributes(page);
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  for (const auto& page : pages) kids.appendItem(page);
  QPDFObjectHandle node = QPDFObjectHandle::newDictionary();
  node.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  node.replaceKey("/Kids", kids);
  node.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  node = pdf.makeIndirectObject(node);
  for (auto page : pages) page.replaceKey("/Parent", node);
  pdf.getRoot().replaceKey("/Pages", node);
  pdf.updateAllPagesCache();
}

// What the engine writes: never the source's encryption, which a file opened without a password
// protected nothing.
void write_plain(QPDFWriter& writer) { writer.setPreserveEncryption(false); }

}  // namespace

std::unique_ptr<QPDF> load_pdf(const std::string& path) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  try {
    pdf->processInputSource(std::make_shared<BlockFileSource>(path));
    // A trailer without its /Root is found only when something asks for it.
    pdf->getRoot();
  } catch (const std::runtime_error& e) {
    log_library_error(e);
    const auto* exc = dynamic_cast<const QPDFExc*>(&e);
    throw DocumentError(exc && exc->getErrorCode() == qpdf_e_password ? PASSWORD : DAMAGED);
  }
  return pdf;
}

namespace {

// A file whose encryption covers only its attachments (strings and streams under /Identity, the
// attachments under /EFF), read as every reader reads it: without a password. Its attachments
// stay locked, and without the password their bytes are noise, so they are emptied. None for a
// file whose content needs the password.
std::unique_ptr<QPDF> load_with_locked_attachments(const std::string& path) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  // A key given as such is not checked against the password's hash; content under /Identity
  // never uses it.
  pdf->setPasswordIsHexKey(true);
  try {
    pdf->processInputSource(std::make_shared<BlockFileSource>(path), std::string(64, '0').c_str());
    QPDFObjectHandle encrypt = pdf->getTrailer().getKey("/Encrypt");
    const auto identity = [&](const char* key) {
      QPDFObjectHandle method = encrypt.getKey(key);
      return method.isNull() || method.isNameAndEquals("/Identity");
    };
    QPDFObjectHandle version = encrypt.getKey("/V");
    if (!encrypt.isDictionary() || !version.isInteger() || version.getIntValue() < 4 ||
        !identity("/StmF") || !identity("/StrF")) {
      return nullptr;
    }
    pdf->getRoot();
    for (auto& obj : pdf->getAllObjects()) {
      if (obj.isStream() && obj.getDict().getKey("/Type").isNameAndEquals("/EmbeddedFile")) {
        obj.replaceStreamData("", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
      }
    }
  } catch (const std::runtime_error& e) {
    log_library_error(e);
    return nullptr;
  }
  return pdf;
}

}  // namespace

const std::string& PDFBackend::require_path() const {
  if (!path_) throw std::logic_error("No document is open.");
  return *path_;
}

std::unique_ptr<QPDF> PDFBackend::load() const { return load_pdf(require_path()); }

PDFBackend::OpenedReading::OpenedReading() = default;
PDFBackend::OpenedReading::OpenedReading(const OpenedReading&) {}
PDFBackend::OpenedReading::OpenedReading(OpenedReading&&) noexcept = default;
PDFBackend::OpenedReading& PDFBackend::OpenedReading::operator=(const OpenedReading&) {
  pdf.reset();
  version.reset();
  return *this;
}
PDFBackend::OpenedReading& PDFBackend::OpenedReading::operator=(OpenedReading&&) noexcept = default;
PDFBackend::OpenedReading::~OpenedReading() = default;

std::unique_ptr<QPDF> PDFBackend::load_opened() const {
  auto pdf = std::move(opened_.pdf);
  const auto version = std::exchange(opened_.version, std::nullopt);
  if (pdf && version && version == file_version(require_path())) return pdf;
  return load();
}

namespace {

// Object numbers a file may name whatever its size; a repair sizes its tables by the highest.
constexpr long long FEW_NUMBERS = 65536;

// Whether a table of `numbers` entries is beyond what the file at `path` can hold densely: each
// object takes at least a few bytes, so a file naming numbers beyond its size in bytes names
// numbers it does not use, and a repair would spend memory and time on every one of them.
bool beyond_file_size(long long numbers, const std::string& path) {
  const auto size = static_cast<long long>(fs::file_size(path));
  return numbers > std::max(size, FEW_NUMBERS);
}

// The object library's reading of `path`; a file only the renderer can repair (its trailer lost,
// say) is replaced by the renderer's repaired copy first. The renderer's repair sizes its tables
// by the highest object number the file names, so a file that names numbers beyond its size in
// bytes, which it cannot hold densely, is refused rather than repaired: a few hundred bytes
// naming object 4,000,000 would cost hundreds of megabytes and seconds. The headers are read
// before the repair as the repair reads them; the repaired table is measured again before its
// copy is written, for whatever the reading missed.
std::unique_ptr<QPDF> load_or_repair(const std::string& path) {
  try {
    return load_pdf(path);
  } catch (const DocumentError& e) {
    if (std::string(e.what()) == PASSWORD) {
      if (auto pdf = load_with_locked_attachments(path)) return pdf;
      throw;
    }
  }
  if (beyond_file_size(highest_object_number(path), path)) throw DocumentError(DAMAGED);
  // Beside the file, which lies in the private session folder: the repaired copy holds the
  // whole document.
  const fs::path target = resolve_write_target(path);
  const fs::path repaired = create_temp_file(target.parent_path(), "paperwren_", ".pdf");
  try {
    const RenderDocument doc(path);
    if (beyond_file_size(doc.object_count(), path)) throw DocumentError(DAMAGED);
    doc.save_repaired(repaired.string());
    auto pdf = load_pdf(repaired.string());
    replace_file(repaired, target);
    return pdf;
  } catch (const std::exception& e) {
    std::error_code ec;
    fs::remove(repaired, ec);
    log_library_error(e);
  }
  throw DocumentError(DAMAGED);
}

// Writes `pdf` over `path` through a new temporary file, without encryption.
void write_over(QPDF& pdf, const std::string& path) {
  try {
    replace_with_pdf(pdf, path, "paperwren_", write_plain);
  } catch (const std::runtime_error& e) {
    // The file system's and the library's texts name temporary files the user never chose.
    log_library_error(e);
    const auto* file = dynamic_cast<const FileError*>(&e);
    const bool full = file && (file->error_number() == ENOSPC || file->error_number() == EDQUOT ||
                               file->error_number() == EFBIG);
    throw DocumentError(full ? "There is not enough disk space to write the document."
                             : "The document could not be written.");
  }
}

// Whether the renderer finds `expected` page by page. The counts are compared first: the
// renderer takes its count from the tree's /Count, which may claim billions of pages.
bool renderer_agrees(const std::string& path, const std::vector<PageObjectId>& expected) {
  RenderDocument doc(path);
  return doc.page_count() == static_cast<int>(expected.size()) && doc.page_objects() == expected;
}

// The renderer's page list of `path`, read on a worker while the object library reads its own
// (each takes a walk of the whole tree); none when the renderer cannot read the tree or counts
// more than `limit` pages.
using RendererPages = std::future<std::optional<std::vector<PageObjectId>>>;
RendererPages read_renderer_pages(const std::string& path, size_t limit) {
  return std::async(std::launch::async,
                    [path, limit]() -> std::optional<std::vector<PageObjectId>> {
                      try {
                        RenderDocument doc(path);
                        if (static_cast<size_t>(doc.page_count()) > limit) return std::nullopt;
                        return doc.page_objects();
                      } catch (const RenderError&) {
                        return std::nullopt;
                      }
                    });
}

// Returns `pdf`, the parsed file at `path`, once the renderer means the same page object by each
// page index as the object library (`renderer_pages`: its list, read meanwhile; without it the
// file is rewritten anyway). Where they differ, the file is rewritten once with a page tree
// rebuilt in the object library's order and parsed again; a file on which they still differ is
// refused.
std::unique_ptr<QPDF> make_page_lists_agree(std::unique_ptr<QPDF> pdf, const std::string& path,
                                            RendererPages* renderer_pages) {
  // None when the page list cannot walk the tree (a loop).
  std::optional<std::vector<PageObjectId>> expected;
  // The page list names a kid that is no dictionary (an object missing from the file), or one
  // that says it is something else, as a page.
  bool only_pages = !tree_lists_other_objects(*pdf);
  try {
    expected.emplace();
    // The page list would retype such an object as a page before the pages are looked for.
    static const std::vector<QPDFObjectHandle> NO_PAGES;
    const auto& pages = only_pages ? page_objects_of(*pdf) : NO_PAGES;
    expected->reserve(pages.size());
    for (auto page : pages) {
      only_pages = only_pages && page.isDictionary();
      const QPDFObjGen og = page.getObjGen();
      expected->push_back({og.getObj(), og.getGen()});
    }
  } catch (const DocumentError&) {
    expected.reset();
  }
  // Where the tree gives no pages or cannot be walked, the pages are found as other readers find
  // them.
  std::vector<QPDFObjectHandle> salvaged;
  if (!expected || expected->empty() || !only_pages) {
    salvaged = salvaged_pages(*pdf, PAGE_LIST_CHECK_LIMIT);
    if (salvaged.size() > PAGE_LIST_CHECK_LIMIT || (salvaged.empty() && !expected)) {
      throw DocumentError(TREE_DAMAGED);
    }
  }
  if (!salvaged.empty()) {
    replace_page_tree(*pdf, salvaged);
  } else {
    // The page list itself repairs a page that the tree names twice, with a warning.
    const bool agree = renderer_pages && !pdf->anyWarnings() && !pdf->isEncrypted() &&
                       renderer_pages->get() == *expected;
    if (agree) return pdf;
    rebuild_page_tree(*pdf);
  }
  write_over(*pdf, path);
  pdf = load_pdf(path);
  const auto rebuilt = page_ids(*pdf);
  if (!renderer_agrees(path, rebuilt)) {
    const bool none_shown = RenderDocument(path).page_count() == 0;
    throw DocumentError(none_shown && !rebuilt.empty() ? "The PDF has no pages." : TREE_DAMAGED);
  }
  return pdf;
}

// Whether the file's object numbers run far beyond the objects it holds: the renderer sizes its
// tables by the highest number, so a few bytes naming object 4,000,000 would cost every later
// reading hundreds of megabytes. Such a file is written anew, numbered densely.
bool sparsely_numbered(QPDF& pdf) {
  constexpr size_t SLACK = 1024;
  const auto table = pdf.getXRefTable();
  if (table.empty()) return false;
  const auto highest = static_cast<size_t>(table.rbegin()->first.getObj());
  return highest > 2 * table.size() + SLACK;
}

}  // namespace

int PDFBackend::open(const std::string& path) {
  path_ = path;
  opened_ = OpenedReading();
  auto pdf = load_or_repair(path);
  // The object library's own repair reads object headers by other rules than the renderer's: a
  // file it had to repair is read as the renderer's repair would read it before the renderer
  // opens it, and the renderer's table is measured once it has.
  bool sparse = sparsely_numbered(*pdf) ||
                (pdf->anyWarnings() && beyond_file_size(highest_object_number(path), path));
  std::optional<int> count;
  try {
    if (!sparse) {
      const RenderDocument doc(path);
      sparse = beyond_file_size(doc.object_count(), path);
      if (!sparse) count = doc.page_count();
    }
  } catch (const RenderError&) {
    // The object library reads it, so the rewrite below may give the renderer a file it reads.
  }
  // Repairs the object library made while reading (a broken cross-reference table), encryption
  // that needs no password, sparse object numbers and a file the renderer refuses are written
  // out at once, so that both libraries and every later edit read the same plain file. Page
  // lists are compared in the limits check's read of the pages.
  if (count && !pdf->anyWarnings() && !pdf->isEncrypted()) {
    opened_.version = file_version(path);
    opened_.pdf = std::move(pdf);
    return *count;
  }
  // The page list of a document far beyond any limit costs gigabytes; it is refused by the
  // limits check as it is.
  if (count_pages(*pdf, PAGE_LIST_CHECK_LIMIT) > PAGE_LIST_CHECK_LIMIT) {
    if (count) return *count;
    throw DocumentError(DAMAGED);
  }
  make_page_lists_agree(std::move(pdf), path, nullptr);
  return RenderDocument(path).page_count();
}

int PDFBackend::page_count() const {
  auto pdf = load();
  return static_cast<int>(page_objects_of(*pdf).size());
}

MediaBoxSize PDFBackend::page_size(int index) const {
  auto pdf = load();
  const auto& pages = page_objects_of(*pdf);
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) {
    throw std::out_of_range("Page index " + std::to_string(index) + " is outside the document.");
  }
  return media_box_size(pages[index]);
}

std::vector<MediaBoxSize> PDFBackend::page_sizes() const {
  auto pdf = load();
  std::vector<MediaBoxSize> sizes;
  for (const auto& page : page_objects_of(*pdf)) sizes.push_back(media_box_size(page));
  return sizes;
}

PDFBackend::PageBoxes PDFBackend::page_media_boxes(size_t limit) const {
  auto pdf = load_opened();
  auto renderer_pages = read_renderer_pages(require_path(), limit);
  PageBoxes result;
  result.page_count = count_pages(*pdf, limit);
  if (result.page_count > limit) return result;
  pdf = make_page_lists_agree(std::move(pdf), require_path(), &renderer_pages);
  const auto& pages = page_objects_of(*pdf);
  result.boxes.reserve(pages.size());
  for (const auto& page : pages) result.boxes.push_back(stored_media_box(page));
  result.page_count = result.boxes.size();
  return result;
}

PageDisplay PDFBackend::page_display(int index) const {
  auto t = RenderDocument(require_path()).page_transform(index);
  return {t.size.width, t.size.height, t.user_to_display.inverse()};
}

RasterImage PDFBackend::render(int index, double scale) const {
  return RenderDocument(require_path()).render(index, scale);
}

void PDFBackend::_atomic_writer(QPDF& writer) { write_over(writer, require_path()); }

void PDFBackend::save_as(const std::string& target) {
  copy_file_with_metadata(require_path(), target);
  path_ = target;
}

}  // namespace paperwren
