#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/raster_image.hpp"

namespace paperwren {

// A refusal of the document security services; the message is one sentence for the user.
class SecurityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DisplaySize;

struct VerifyResult {
  bool ok = false;
  std::string message;
};

// The largest redaction raster. A page whose raster at the asked resolution would exceed it, or
// the memory budget below (the tighter of the two: about 100 million pixels), is redacted at the
// highest resolution that fits, and refused only when even 72 dpi does not fit.
inline constexpr double MAX_REDACTION_PIXELS = 110'000'000;

// The memory one redaction may take, every stage together (the command in the window included).
// What grows with the page is counted per raster pixel: the raster (3 bytes), its compressed copy,
// which the two hold at once and which noise does not shrink (3), and a layer of the page's size
// that the renderer may add for transparency (4). The rest of the program's share is set apart.
inline constexpr double MAX_REDACTION_MEMORY = 1024.0 * 1024 * 1024;
inline constexpr double REDACTION_BYTES_PER_PIXEL = 10;
inline constexpr double REDACTION_MEMORY_SET_APART = 64.0 * 1024 * 1024;

// What the stages after the render (compression, write, check, the window's new page image) cost
// per raster pixel: about 30 ns on a quiet machine, doubled for a busy one. The render gets the
// time that leaves.
inline constexpr std::chrono::nanoseconds REDACTION_WORK_PER_PIXEL{60};

inline constexpr int DEFAULT_REDACTION_DPI = 300;

inline constexpr const char* VERIFIED_TEXT_FREE =
    "Verified: no extractable text objects remain on the redacted page.";
inline constexpr const char* TEXT_REMAINS = "Text objects remain on the securely redacted page.";
inline constexpr const char* PASSWORD_REQUIRED = "A password is required.";
inline constexpr const char* COPY_OPENS_WITHOUT_PASSWORD =
    "The protected copy opened without its password, so it was not written.";
inline constexpr const char* COPY_NOT_AES256 =
    "The protected copy was not encrypted with AES-256, so it was not written.";
inline constexpr const char* COPY_UNSOUND =
    "The protected copy could not be read back whole, so it was not written.";
inline constexpr const char* REDACTION_TOO_SLOW = "The page takes too long to render.";
inline constexpr const char* REDACTION_TOO_LARGE =
    "The page is too large to redact at this resolution.";

// Moves `tmp` onto `target` with one replace-existing rename.
void _atomic_replace(const std::string& tmp, const std::string& target);

// What a redaction's rebuild of the document left out besides the page's own content.
struct RedactionReport {
  // Kinds of document-level content the document had and no longer has, in words for the user
  // ("attachments", "document metadata", "scripts", "accessibility tags").
  std::vector<std::string> removed;
  // Content of another page could not be read, so what it names was kept; objects that only the
  // redacted page drew may be among them.
  bool objects_may_remain = false;
  // The qualified names of the redacted page's form fields that left the form with it (fields
  // with widgets on other pages stay).
  std::vector<std::string> removed_fields;
  // The resolution the page image was made at: the asked one, or lower where the page did not
  // fit the pixel, memory or time budget.
  int dpi = 0;
};

// The clock of a redaction's time bound. Tests put a clock of their own in its place, so that
// a page can take any time at all without a test waiting for it.
using RedactionClock = std::function<std::chrono::steady_clock::time_point()>;
void set_redaction_clock(RedactionClock clock);
std::chrono::steady_clock::time_point redaction_now();

// The highest resolution up to `dpi` at which a page of `size` stays within the pixel and the
// memory budgets of a redaction; 0 when not even 1 dpi does.
int redaction_dpi_within_budget(DisplaySize size, int dpi);

// Replaces page `page_index` of the file at `path` by one image of the page as rendered at
// `dpi`, with `rects` painted black into the pixels. Everything happens by `deadline` (the render
// time limit from the call when none is given), stages after the render included: a page too large
// for the pixel or memory budget, or too slow to render and write in time, is rendered at a lower
// resolution, down to 72 dpi, and a redaction that runs out of time leaves the file as it was. Of
// the document level the form of the other pages' fields (fields keep their widgets on other
// pages), optional content, page labels, bookmarks (their jumps, without what is chained after
// them), named destinations and a plain opening view are kept; references to the page now lead to
// its image, and ties into the structure tree, which is not kept, are cut. Nothing that only the
// old page used stays in the file, unless the report says objects may remain. The file is
// replaced only once the new document is complete and shows no text on that page.
RedactionReport secure_redact_raster(
    const std::string& path, int page_index, const std::vector<PageRect>& rects,
    int dpi = DEFAULT_REDACTION_DPI,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

class RenderDocument;
// How secure redaction draws a page at `scale` within `limit` (throwing RenderTimeout past it).
// Empty means the renderer's own; tests put a drawing of known cost in its place, since real
// drawing times vary with the machine's load.
using RedactionRender = std::function<RasterImage(const RenderDocument& doc, int page_index,
                                                  double scale, std::chrono::milliseconds limit)>;
void set_redaction_render(RedactionRender render);

// Whether page `page_index` still yields any extractable text. The whole page is checked;
// `rects` is accepted for the caller's convenience only.
VerifyResult verify_no_text_in_redacted_regions(const std::string& path, int page_index,
                                                const std::vector<PageRect>& rects = {});

// "a, b and c": how the reports name the things a removal took.
std::string spoken_list(const std::vector<std::string>& parts);

// What a sanitizing found and removed; only what was there is counted.
struct SanitizeReport {
  bool metadata = false;      // document information entries, XMP streams, page-piece data
  int attachments = 0;        // embedded and associated files, file-attachment annotations
  int scripts = 0;            // JavaScript and Launch actions, document-level scripts
  bool xfa = false;           // an XFA form, which carries scripts of its own
  int automatic_actions = 0;  // open and event actions of the document and pages that ran no script
  int annotations = 0;        // annotations removed with the annotations option

  bool empty() const;
  // The removals in words, e.g. "document metadata, 2 attached files and 3 scripts"; empty when
  // nothing was removed.
  std::string summary() const;
};

// The kinds of hidden or active data sanitize_pdf removes, and verify_sanitized looks for.
struct SanitizeOptions {
  bool metadata = true;
  bool attachments = true;
  bool javascript = true;
  bool annotations = false;
};

// Rewrites the file at `path` without the selected kinds of hidden or active data, wherever in
// the document they are: metadata of every object; attached files of the document, its pages and
// annotations; every JavaScript and Launch action (links, widgets, fields, outlines, event and
// chained actions), embedded players' commands and start-up scripts, 3D artwork's scripts and
// links to "javascript:" addresses, the document's scripts, open action and event actions and the
// form's XFA. Visible annotations stay, without their scripts. The file is replaced only when
// every removal succeeded and the document to be written holds none of the selected kinds
// (verify_sanitized's rules); otherwise SecurityError names the kinds left and the file is
// unchanged. Every failure is one sentence for the user.
SanitizeReport sanitize_pdf(const std::string& path, const SanitizeOptions& options = {});

// Checks that the file at `path` holds none of what sanitize_pdf with the same options removes,
// read as anyone reading the file would; throws SecurityError naming the kinds it still holds.
void verify_sanitized(const std::string& path, const SanitizeOptions& options = {});

// Writes an AES-256 (revision 6) protected copy of `source` to `target`. Without an owner
// password the user password serves as both. `target` receives either the complete copy, checked
// by verify_protected_copy, or nothing; every failure is a SecurityError of one sentence.
// Checks a protected copy as written: a PDF file that does not open without a password, opens
// with `password`, is encrypted with AES-256 (revision 6), and reads without a repair: its
// cross-reference data and trailer, its catalog, the page tree's root stating `page_count` (as
// the source's states it, in PDF syntax) and the first page's content. Throws SecurityError
// saying what is wrong.
void verify_protected_copy(const std::string& copy, const std::string& password,
                           const std::string& page_count);

void encrypt_copy(const std::string& source, const std::string& target,
                  const std::string& user_password,
                  const std::optional<std::string>& owner_password = std::nullopt);

}  // namespace paperwren
