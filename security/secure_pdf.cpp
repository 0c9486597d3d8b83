#include "security/secure_pdf.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <system_error>

#include "backend/pdf_backend.hpp"
#include "backend/pdf_file_writer.hpp"
#include "platform/files.hpp"
#include "platform/flate_image.hpp"
#include "platform/renderer.hpp"

namespace paperwren {

namespace {

// Measured on rendered text pages at 300 dpi: the Up row filter at zlib level 3 is within 3% of
// the smallest output (adaptive filters, level 6) at a quarter of its time; higher levels and
// the other filters cost far more time than they save in size.
constexpr int kRasterZlibLevel = 3;
constexpr RowFilter kRasterRowFilter = RowFilter::up;

using Handle = QPDFObjectHandle;

void set_save_options(QPDFWriter& writer, bool linearize) {
  writer.setPreserveEncryption(false);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(true);
  writer.setLinearization(linearize);
}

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

Handle make_image_stream(QPDF& pdf, const RasterImage& image) {
  Handle stream = Handle::newStream(&pdf);
  Handle dict = stream.getDict();
  dict.replaceKey("/Type", Handle::newName("/XObject"));
  dict.replaceKey("/Subtype", Handle::newName("/Image"));
  dict.replaceKey("/Width", Handle::newInteger(image.width()));
  dict.replaceKey("/Height", Handle::newInteger(image.height()));
  dict.replaceKey("/ColorSpace", Handle::newName("/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", Handle::newInteger(8));
  Handle parms = Handle::newDictionary();
  parms.replaceKey("/Predictor", Handle::newInteger(15));
  parms.replaceKey("/Colors", Handle::newInteger(image.channels()));
  parms.replaceKey("/BitsPerComponent", Handle::newInteger(8));
  parms.replaceKey("/Columns", Handle::newInteger(image.width()));
  stream.replaceStreamData(deflate_png_rows(image, kRasterZlibLevel, kRasterRowFilter),
                           Handle::newName("/FlateDecode"), parms);
  return stream;
}

// An upright page of `size` points whose only content is `image` stretched over all of it.
Handle make_image_page(QPDF& pdf, const RasterImage& image, DisplaySize size) {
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

// Gives the document a new catalog that holds only a flat page tree, and drops the other trailer
// entries (the document information among them); /Size and /ID stay, as the linearising writer
// builds its cross-reference streams on them.
void keep_only_pages(QPDF& pdf, const std::vector<QPDFPageObjectHelper>& pages) {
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

  Handle trailer = pdf.getTrailer();
  for (const auto& key : trailer.getKeys()) {
    if (key != "/Size" && key != "/ID") trailer.removeKey(key);
  }
  trailer.replaceKey("/Root", pdf.makeIndirectObject(catalog));
  pdf.updateAllPagesCache();
}

// Rewrites the file at `path` with the document, whole or not at all.
void replace_linearized(QPDF& pdf, const std::string& path, std::string_view prefix) {
  replace_with_pdf(pdf, path, prefix, [](QPDFWriter& writer) { set_save_options(writer, true); });
}

// Runs one removal of the sanitizer; a failure skips only that removal.
template <class Step>
void guarded(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

void remove_key(Handle dict, const char* key) {
  if (dict.isDictionary() && dict.hasKey(key)) dict.removeKey(key);
}

// Unicode white space: a page whose text is made only of it has no text to expose.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x20) || c == 0x85 || c == 0xa0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000;
}

}  // namespace

void _atomic_replace(const std::string& tmp, const std::string& target) {
  replace_file(tmp, target);
}

void secure_redact_raster(const std::string& path, int page_index,
                          const std::vector<PageRect>& rects, int dpi) {
  if (dpi < 1) throw std::invalid_argument("The redaction resolution must be at least 1 dpi.");
  const double scale = dpi / 72.0;

  RasterImage raster;
  DisplaySize size;
  {
    // The renderer lets go of the file before the object library reads it.
    RenderDocument doc(path);
    size = doc.page_size(page_index);
    const double pixels = rendered_extent(size.width, scale) * rendered_extent(size.height, scale);
    if (!(pixels <= MAX_REDACTION_PIXELS)) throw SecurityError(REDACTION_TOO_LARGE);
    raster = doc.render(page_index, scale);
  }
  burn_black(raster, rects, scale);

  auto pdf = load_pdf(path);
  pdf->pushInheritedAttributesToPage();
  auto pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  if (page_index < 0 || static_cast<size_t>(page_index) >= pages.size()) {
    throw std::out_of_range("Page index " + std::to_string(page_index) +
                            " is outside the document.");
  }
  replace_page(*pdf, pages, static_cast<size_t>(page_index), make_image_page(*pdf, raster, size));
  raster = RasterImage();
  keep_only_pages(*pdf, pages);

  replace_linearized(*pdf, path, "paperwren_secure_");
}

VerifyResult verify_no_text_in_redacted_regions(const std::string& path, int page_index,
                                                const std::vector<PageRect>&) {
  const auto chars = RenderDocument(path).page_text(page_index);
  const bool text_left =
      std::any_of(chars.begin(), chars.end(), [](const TextChar& c) { return !is_space(c.code); });
  if (text_left) return {false, TEXT_REMAINS};
  return {true, VERIFIED_TEXT_FREE};
}

void sanitize_pdf(const std::string& path, bool remove_metadata, bool remove_attachments,
                  bool remove_javascript, bool remove_annotations) {
  auto pdf = load_pdf(path);
  Handle root = pdf->getRoot();

  if (remove_metadata) {
    guarded([&] {
      Handle trailer = pdf->getTrailer();
      Handle info = trailer.getKey("/Info");
      if (info.isDictionary()) {
        for (const auto& key : info.getKeys()) info.removeKey(key);
      } else {
        trailer.replaceKey("/Info", pdf->makeIndirectObject(Handle::newDictionary()));
      }
    });
    guarded([&] { remove_key(root, "/Metadata"); });
  }
  if (remove_attachments) {
    guarded([&] { remove_key(root.getKey("/Names"), "/EmbeddedFiles"); });
    guarded([&] { remove_key(root, "/AF"); });
  }
  std::vector<QPDFPageObjectHelper> pages;
  if (remove_javascript || remove_annotations) pages = QPDFPageDocumentHelper(*pdf).getAllPages();
  if (remove_javascript) {
    guarded([&] { remove_key(root.getKey("/Names"), "/JavaScript"); });
    guarded([&] { remove_key(root, "/OpenAction"); });
    guarded([&] { remove_key(root, "/AA"); });
    for (auto& page : pages) guarded([&] { remove_key(page.getObjectHandle(), "/AA"); });
  }
  if (remove_annotations) {
    for (auto& page : pages) guarded([&] { remove_key(page.getObjectHandle(), "/Annots"); });
  }

  replace_linearized(*pdf, path, "paperwren_sanitize_");
}

void encrypt_copy(const std::string& source, const std::string& target,
                  const std::string& user_password,
                  const std::optional<std::string>& owner_password) {
  if (user_password.empty()) throw SecurityError(PASSWORD_REQUIRED);
  // An empty owner password would open the copy with no password at all.
  const std::string& owner =
      owner_password && !owner_password->empty() ? *owner_password : user_password;

  auto pdf = load_pdf(source);
  const fs::path folder = fs::absolute(target).parent_path();
  replace_through_temp_file(
      target, folder, ".paperwren_protect_",
      [&](const fs::path& temp) {
        write_pdf_file(*pdf, temp, [&](QPDFWriter& writer) {
          set_save_options(writer, false);
          writer.setR6EncryptionParameters(
              user_password.c_str(), owner.c_str(),
              /*allow_accessibility=*/true, /*allow_extract=*/false,
              /*allow_assemble=*/false, /*allow_annotate_and_form=*/true,
              /*allow_form_filling=*/true, /*allow_modify_other=*/false, qpdf_r3p_full,
              /*encrypt_metadata_aes=*/true);
        });
      },
      /*durable=*/true);
}

}  // namespace paperwren
