#include "platform/renderer/renderer.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

// Every MuPDF call stays in this file. MuPDF reports errors with setjmp/longjmp, so the functions
// that hold an fz_try block are plain C-style code with no C++ object alive inside the block;
// they copy the error message out, and the C++ wrappers throw it as RenderError.

namespace paperwren {

namespace {

constexpr size_t kMessageSize = 512;

struct Failure {
  char message[kMessageSize];
};

constexpr const char* kTooSlow = "The page takes too long to render.";
constexpr const char* kTooMuch = "The page holds more content than Paperwren can safely display.";
constexpr const char* kTreeDamaged = "The PDF's page tree is damaged.";
constexpr const char* kPassword = "The PDF is protected by a password and cannot be opened.";
constexpr const char* kNoArea = "The page has no area to render.";
constexpr const char* kDamaged = "The PDF is damaged and cannot be repaired.";
constexpr const char* kCannotDisplay = "The page cannot be displayed.";
constexpr const char* kBadImage = "The image cannot be read.";

// Raises a cookie's abort flag once the time limit has passed, unless the work ends first.
// MuPDF checks the flag between drawing operations, so a page whose few bytes expand into
// billions of operations stops in time.
class Deadline {
 public:
  Deadline(fz_cookie* cookie, std::chrono::milliseconds limit)
      : watcher_([this, cookie, limit] {
          std::unique_lock lock(mutex_);
          if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) cookie->abort = 1;
        }) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    watcher_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread watcher_;
};

// Keeps the caught error for the user: this file's own sentences as they are, anything the
// library says (which may hold a path or its internals) replaced by `sentence`, the library's text
// going to standard error only.
void remember(fz_context* ctx, Failure* failure, const char* sentence) {
  const char* caught = fz_caught_message(ctx);
  for (const char* own : {kTooSlow, kTooMuch, kTreeDamaged, kPassword, kNoArea}) {
    if (std::strcmp(caught, own) == 0) {
      std::snprintf(failure->message, kMessageSize, "%s", own);
      return;
    }
  }
  std::fprintf(stderr, "paperwren: rendering library: %s\n", caught);
  std::snprintf(failure->message, kMessageSize, "%s", sentence);
}

void quiet(void*, const char*) {}

// Every document gets a context of its own, sharing nothing with any other: contexts cloned
// from one base share its glyph cache and resource store behind process-wide locks, and
// thumbnail workers then spend their time waiting on those locks and evicting each other's
// glyphs. A document is used by one thread at a time, so its context needs no locks.
fz_context* new_context() {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) throw RenderError("The rendering library could not be initialised.");
  fz_set_warning_callback(ctx, quiet, nullptr);
  fz_set_error_callback(ctx, quiet, nullptr);
  bool ok = true;
  fz_var(ok);
  fz_try(ctx) { fz_register_document_handlers(ctx); }
  fz_catch(ctx) { ok = false; }
  if (!ok) {
    fz_drop_context(ctx);
    throw RenderError("The rendering library could not be initialised.");
  }
  return ctx;
}

constexpr int kMaxPageTreeDepth = 64;

// MuPDF finds a page by walking down the page tree and guards against loops only through
// indirect nodes: a null kid inside a node written directly into /Kids sends its walk round the
// same node without end. The same walk is made here first, bounded, and such a tree is refused.
int page_lookup_sound(fz_context* ctx, pdf_document* doc, int index) {
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
  pdf_obj* node = pdf_dict_get(ctx, root, PDF_NAME(Pages));
  int skip = index;
  for (int depth = 0; depth <= kMaxPageTreeDepth; ++depth) {
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    pdf_obj* inner = nullptr;
    for (int i = 0, n = pdf_array_len(ctx, kids); i < n && !inner; ++i) {
      pdf_obj* kid = pdf_array_get(ctx, kids, i);
      pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
      // The test MuPDF's walk makes for an inner node.
      const bool is_inner = type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                                 : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) &&
                                       !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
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

// Every page's shown size from one bounded walk of the page tree, without loading the pages:
// for a long document that is the difference between seconds and milliseconds. Fills `out` with
// width, height pairs; false when the tree does not hold exactly `count` pages in reach, so the
// caller measures page by page instead.
bool walk_page_sizes(fz_context* ctx, fz_document* doc, int count, double* out) {
  bool ok = true;
  fz_var(ok);
  fz_try(ctx) {
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF");
    pdf_obj* nodes[kMaxPageTreeDepth + 1];
    int next[kMaxPageTreeDepth + 1];
    int depth = 0;
    int found = 0;
    nodes[0] = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root)),
                            PDF_NAME(Pages));
    next[0] = 0;
    while (depth >= 0 && ok) {
      pdf_obj* kids = pdf_dict_get(ctx, nodes[depth], PDF_NAME(Kids));
      if (next[depth] >= pdf_array_len(ctx, kids)) {
        --depth;
        continue;
      }
      pdf_obj* kid = pdf_array_get(ctx, kids, next[depth]++);
      pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
      // The test MuPDF's own walk makes for an inner node.
      const bool is_inner = type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                                 : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) &&
                                       !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
      if (is_inner) {
        if (depth == kMaxPageTreeDepth) {
          ok = false;
          break;
        }
        nodes[++depth] = kid;
        next[depth] = 0;
        continue;
      }
      if (!kid || found == count) {
        ok = false;
        break;
      }
      fz_rect box;
      fz_matrix ctm;
      pdf_page_obj_transform(ctx, kid, &box, &ctm);
      const fz_rect shown = fz_transform_rect(box, ctm);
      out[2 * found] = static_cast<double>(shown.x1) - shown.x0;
      out[2 * found + 1] = static_cast<double>(shown.y1) - shown.y0;
      ++found;
    }
    if (found != count) ok = false;
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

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
// MuPDF finds them. MuPDF finds page i by skipping whole subtrees according to their /Count, so
// when every inner node's /Count matches the pages under it, one walk gives every page; for any
// other tree each index is looked up as MuPDF does it.
void page_object_ids(fz_context* ctx, fz_document* doc, int count, int* out) {
  pdf_document* pdf = pdf_specifics(ctx, doc);
  if (!pdf) {
    for (int i = 0; i < 2 * count; ++i) out[i] = 0;
    return;
  }
  bool honest = true;
  fz_var(honest);
  fz_try(ctx) {
    pdf_obj* nodes[kMaxPageTreeDepth + 1];
    int next[kMaxPageTreeDepth + 1];
    int first[kMaxPageTreeDepth + 1];
    int depth = 0;
    int found = 0;
    nodes[0] = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root)),
                            PDF_NAME(Pages));
    next[0] = 0;
    first[0] = 0;
    while (depth >= 0 && honest) {
      pdf_obj* kids = pdf_dict_get(ctx, nodes[depth], PDF_NAME(Kids));
      if (next[depth] >= pdf_array_len(ctx, kids)) {
        if (depth > 0 && pdf_dict_get_int(ctx, nodes[depth], PDF_NAME(Count)) != found - first[depth]) {
          honest = false;
        }
        --depth;
        continue;
      }
      pdf_obj* kid = pdf_array_get(ctx, kids, next[depth]++);
      pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
      // The test MuPDF's own walk makes for an inner node.
      const bool is_inner = type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                                 : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) &&
                                       !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
      if (is_inner) {
        if (depth == kMaxPageTreeDepth || !pdf_is_indirect(ctx, kid)) {
          honest = false;
          break;
        }
        nodes[++depth] = kid;
        next[depth] = 0;
        first[depth] = found;
        continue;
      }
      if (found == count || !pdf_is_indirect(ctx, kid)) {
        honest = false;
        break;
      }
      out[2 * found] = pdf_to_num(ctx, kid);
      out[2 * found + 1] = pdf_to_gen(ctx, kid);
      ++found;
    }
    if (found != count) honest = false;
  }
  fz_catch(ctx) { honest = false; }
  if (honest) return;
  for (int i = 0; i < count; ++i) {
    // Past a lookup that would not end, the later ones would not either.
    if (!lookup_page_id(ctx, pdf, i, out + 2 * i)) {
      for (int k = 2 * i; k < 2 * count; ++k) out[k] = 0;
      return;
    }
  }
}

fz_document* open_document(fz_context* ctx, const char* path, Failure* failure) {
  fz_document* doc = nullptr;
  fz_var(doc);
  fz_try(ctx) {
    doc = fz_open_document(ctx, path);
    if (fz_needs_password(ctx, doc)) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kPassword);
    }
  }
  fz_catch(ctx) {
    fz_drop_document(ctx, doc);
    remember(ctx, failure, kDamaged);
    return nullptr;
  }
  return doc;
}

// Writes the document as MuPDF reads it, its own repairs included, to `path`.
bool save_document(fz_context* ctx, fz_document* doc, const char* path, Failure* failure) {
  fz_try(ctx) {
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (!pdf) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF");
    pdf_write_options options = pdf_default_write_options;
    // Only objects reachable from the trailer: repair also finds leftovers.
    options.do_garbage = 1;
    pdf_save_document(ctx, pdf, path, &options);
  }
  fz_catch(ctx) {
    remember(ctx, failure, kDamaged);
    return false;
  }
  return true;
}

int count_pages(fz_context* ctx, fz_document* doc, Failure* failure) {
  int n = -1;
  fz_var(n);
  fz_try(ctx) {
    n = fz_count_pages(ctx, doc);
    // MuPDF takes the count from the page tree's /Count as stored, which may be negative.
    if (n < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kTreeDamaged);
  }
  fz_catch(ctx) {
    remember(ctx, failure, kTreeDamaged);
    return -1;
  }
  return n;
}

fz_page* load_page(fz_context* ctx, fz_document* doc, int index, Failure* failure) {
  fz_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) {
    int n = fz_count_pages(ctx, doc);
    if (index < 0 || index >= n) fz_throw(ctx, FZ_ERROR_GENERIC, "page index %d out of range", index);
    pdf_document* pdf = pdf_specifics(ctx, doc);
    if (pdf && !page_lookup_sound(ctx, pdf, index)) {
      fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kTreeDamaged);
    }
    page = fz_load_page(ctx, doc, index);
  }
  fz_catch(ctx) {
    remember(ctx, failure, kCannotDisplay);
    return nullptr;
  }
  return page;
}

bool bound_page(fz_context* ctx, fz_page* page, fz_rect* out, Failure* failure) {
  fz_try(ctx) {
    // MuPDF shows a page without area as Letter; such a page has nothing to show.
    if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page)) {
      fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pdf->obj, PDF_NAME(MediaBox)));
      if (fz_is_empty_rect(media)) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kNoArea);
    }
    *out = fz_bound_page(ctx, page);
  }
  fz_catch(ctx) {
    remember(ctx, failure, kCannotDisplay);
    return false;
  }
  return true;
}

// What a page may make MuPDF decode before it is drawn. A few bytes of nested Flate can inflate
// to terabytes, and MuPDF would decode and lex all of it; the content that a page runs (its
// contents, its form XObjects and tiling patterns, its annotations' appearances, the declared
// sizes of its images) is therefore measured first, by decoding without interpreting, and a page
// over the budget is refused. Each stream is measured once however often the page uses it: real
// files share one resource dictionary between all their forms, and measuring every path through
// such a graph costs exponential time. The measurement runs under the render's own deadline.
struct ContentBudget {
  uint64_t left;
  // Bytes that the decoding stages of the page's streams may pass to each other: a stage that
  // turns gigabytes into nothing (whitespace through a hex decoder) costs time all the same.
  uint64_t stage_left;
  double image_pixels_left;
  int visits_left;
  int exceeded;
  int timed_out;
  fz_cookie* cookie;
  // One bit per object number: the streams already measured.
  unsigned char* seen;
  int seen_objects;
};

constexpr int kMaxContentVisits = 100000;
constexpr int kMaxContentDepth = 32;

[[noreturn]] void over_budget(fz_context* ctx, ContentBudget* budget) {
  budget->exceeded = 1;
  fz_throw(ctx, FZ_ERROR_GENERIC, "content budget exceeded");
}

void check_deadline(fz_context* ctx, ContentBudget* budget) {
  if (budget->cookie && budget->cookie->abort) {
    budget->timed_out = 1;
    fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kTooSlow);
  }
}

// True the first time an indirect object is met; direct objects are always new.
bool first_visit(fz_context* ctx, pdf_obj* obj, ContentBudget* budget) {
  const int num = pdf_to_num(ctx, obj);
  if (num <= 0 || num >= budget->seen_objects) return true;
  unsigned char& byte = budget->seen[num / 8];
  const unsigned char bit = static_cast<unsigned char>(1u << (num % 8));
  if (byte & bit) return false;
  byte |= bit;
  return true;
}

// An image is decoded in full however small it is drawn, so its declared size counts, and so do
// its masks.
void spend_image(fz_context* ctx, pdf_obj* image, ContentBudget* budget) {
  if (!first_visit(ctx, image, budget)) return;
  for (int i = 0; i < 3 && pdf_is_stream(ctx, image); ++i) {
    const double pixels = static_cast<double>(pdf_dict_get_int(ctx, image, PDF_NAME(Width))) *
                          pdf_dict_get_int(ctx, image, PDF_NAME(Height));
    if (pixels > budget->image_pixels_left) over_budget(ctx, budget);
    if (pixels > 0) budget->image_pixels_left -= pixels;
    pdf_obj* smask = pdf_dict_get(ctx, image, PDF_NAME(SMask));
    image = pdf_is_stream(ctx, smask) ? smask : pdf_dict_get(ctx, image, PDF_NAME(Mask));
  }
}

// Finds the inline images of a content stream (BI <dictionary> ID) and reads their /W and /H,
// fed the decoded bytes chunk by chunk. Binary image data may look like an inline image now and
// then; that only counts a few pixels too many.
struct InlineImageScan {
  enum { seeking, in_dictionary } state = seeking;
  char history[3] = {' ', ' ', ' '};
  char token[32] = {};
  int token_length = 0;
  int dictionary_bytes = 0;
  enum { none, width, height } expecting = none;
  double width_value = 0;
  double height_value = 0;
};

bool is_pdf_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_pdf_delimiter(char c) {
  return is_pdf_space(c) || c == '/' || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' ||
         c == ')';
}

// Ends the token being read; true when it was "ID", the end of the image's dictionary.
bool end_token(InlineImageScan* scan) {
  const int n = scan->token_length;
  scan->token_length = 0;
  if (n == 0) return false;
  scan->token[n] = '\0';
  const char* t = scan->token;
  if (std::strcmp(t, "ID") == 0) return true;
  if (scan->expecting != InlineImageScan::none) {
    const double value = std::atof(t);
    (scan->expecting == InlineImageScan::width ? scan->width_value : scan->height_value) = value;
  }
  scan->expecting = InlineImageScan::none;
  if (std::strcmp(t, "/W") == 0 || std::strcmp(t, "/Width") == 0) {
    scan->expecting = InlineImageScan::width;
  } else if (std::strcmp(t, "/H") == 0 || std::strcmp(t, "/Height") == 0) {
    scan->expecting = InlineImageScan::height;
  }
  return false;
}

void scan_inline_images(fz_context* ctx, InlineImageScan* scan, const unsigned char* bytes,
                        size_t count, ContentBudget* budget) {
  constexpr int kMaxDictionaryBytes = 4096;
  for (size_t i = 0; i < count; ++i) {
    if (scan->state == InlineImageScan::seeking && scan->history[2] != 'I') {
      // An image can start only after an "I": skip to the next one, keeping the three bytes
      // before it, so that hundreds of megabytes of content cost a memchr.
      const auto* hit = static_cast<const unsigned char*>(std::memchr(bytes + i, 'I', count - i));
      const size_t next = hit ? static_cast<size_t>(hit - bytes) : count;
      if (next >= i + 3) {
        for (int k = 0; k < 3; ++k) scan->history[k] = static_cast<char>(bytes[next - 3 + k]);
        i = next;
        if (i == count) break;
      }
    }
    const char c = static_cast<char>(bytes[i]);
    if (scan->state == InlineImageScan::seeking) {
      if (is_pdf_delimiter(c) && scan->history[1] == 'B' && scan->history[2] == 'I' &&
          is_pdf_delimiter(scan->history[0])) {
        *scan = InlineImageScan{};
        scan->state = InlineImageScan::in_dictionary;
      }
      scan->history[0] = scan->history[1];
      scan->history[1] = scan->history[2];
      scan->history[2] = c;
      continue;
    }
    bool ended = false;
    if (is_pdf_delimiter(c)) {
      ended = end_token(scan);
      if (!is_pdf_space(c) && !ended) scan->token[scan->token_length++] = c;
    } else if (scan->token_length < static_cast<int>(sizeof scan->token) - 1) {
      scan->token[scan->token_length++] = c;
    }
    if (ended) {
      const double pixels = scan->width_value * scan->height_value;
      if (pixels > budget->image_pixels_left) over_budget(ctx, budget);
      if (pixels > 0) budget->image_pixels_left -= pixels;
    }
    if (ended || ++scan->dictionary_bytes > kMaxDictionaryBytes) *scan = InlineImageScan{};
  }
}

// One decoding stage's output, counted against the budget and the deadline as it is read.
struct Meter {
  fz_stream* chain;
  ContentBudget* budget;
  unsigned char buffer[16384];
};

int next_metered(fz_context* ctx, fz_stream* stm, size_t) {
  auto* meter = static_cast<Meter*>(stm->state);
  if (meter->budget->exceeded) over_budget(ctx, meter->budget);
  check_deadline(ctx, meter->budget);
  const size_t n = fz_read(ctx, meter->chain, meter->buffer, sizeof meter->buffer);
  if (n > meter->budget->stage_left) over_budget(ctx, meter->budget);
  meter->budget->stage_left -= n;
  if (n == 0) return EOF;
  stm->rp = meter->buffer;
  stm->wp = meter->buffer + n;
  stm->pos += static_cast<int64_t>(n);
  return *stm->rp++;
}

void drop_metered(fz_context* ctx, void* state) {
  auto* meter = static_cast<Meter*>(state);
  fz_drop_stream(ctx, meter->chain);
  fz_free(ctx, meter);
}

// Takes ownership of `chain`.
fz_stream* open_metered(fz_context* ctx, fz_stream* chain, ContentBudget* budget) {
  Meter* meter = nullptr;
  fz_var(meter);
  fz_try(ctx) { meter = static_cast<Meter*>(fz_malloc(ctx, sizeof(Meter))); }
  fz_catch(ctx) {
    fz_drop_stream(ctx, chain);
    fz_rethrow(ctx);
  }
  meter->chain = chain;
  meter->budget = budget;
  // fz_new_stream drops the state itself when it fails.
  return fz_new_stream(ctx, meter, next_metered, drop_metered);
}

enum class Stage { flate, lzw, hex, ascii85, run_length, other };

Stage stage_of(fz_context* ctx, pdf_obj* name) {
  if (pdf_name_eq(ctx, name, PDF_NAME(FlateDecode)) || pdf_name_eq(ctx, name, PDF_NAME(Fl))) {
    return Stage::flate;
  }
  if (pdf_name_eq(ctx, name, PDF_NAME(LZWDecode)) || pdf_name_eq(ctx, name, PDF_NAME(LZW))) {
    return Stage::lzw;
  }
  if (pdf_name_eq(ctx, name, PDF_NAME(ASCIIHexDecode)) || pdf_name_eq(ctx, name, PDF_NAME(AHx))) {
    return Stage::hex;
  }
  if (pdf_name_eq(ctx, name, PDF_NAME(ASCII85Decode)) || pdf_name_eq(ctx, name, PDF_NAME(A85))) {
    return Stage::ascii85;
  }
  if (pdf_name_eq(ctx, name, PDF_NAME(RunLengthDecode)) || pdf_name_eq(ctx, name, PDF_NAME(RL))) {
    return Stage::run_length;
  }
  return Stage::other;
}

int int_or(fz_context* ctx, pdf_obj* dict, pdf_obj* key, int fallback) {
  pdf_obj* value = pdf_dict_get(ctx, dict, key);
  return pdf_is_number(ctx, value) ? pdf_to_int(ctx, value) : fallback;
}

// Adds one decoding stage on top of `chain` (taking ownership of it).
fz_stream* open_stage(fz_context* ctx, fz_stream* chain, Stage stage, pdf_obj* params) {
  fz_stream* out = nullptr;
  fz_var(out);
  fz_try(ctx) {
    switch (stage) {
      case Stage::flate: out = fz_open_flated(ctx, chain, 15); break;
      case Stage::lzw:
        out = fz_open_lzwd(ctx, chain, int_or(ctx, params, PDF_NAME(EarlyChange), 1),
                           9, 0, 0);
        break;
      case Stage::hex: out = fz_open_ahxd(ctx, chain); break;
      case Stage::ascii85: out = fz_open_a85d(ctx, chain); break;
      case Stage::run_length: out = fz_open_rld(ctx, chain); break;
      case Stage::other: break;
    }
  }
  fz_catch(ctx) {
    fz_drop_stream(ctx, chain);
    fz_rethrow(ctx);
  }
  const int predictor = pdf_dict_get_int(ctx, params, PDF_NAME(Predictor));
  if ((stage == Stage::flate || stage == Stage::lzw) && predictor > 1) {
    fz_stream* predicted = nullptr;
    fz_var(predicted);
    fz_try(ctx) {
      predicted =
          fz_open_predict(ctx, out, predictor,
                          int_or(ctx, params, PDF_NAME(Columns), 1),
                          int_or(ctx, params, PDF_NAME(Colors), 1),
                          int_or(ctx, params, PDF_NAME(BitsPerComponent), 8));
    }
    fz_catch(ctx) {
      fz_drop_stream(ctx, out);
      fz_rethrow(ctx);
    }
    out = predicted;
  }
  return out;
}

// The decoded content of a stream, each decoding stage's input metered. Filters that content streams do not use
// (image codecs, crypt filters) leave the decoding to MuPDF as a whole.
fz_stream* open_measured_stream(fz_context* ctx, pdf_obj* obj, ContentBudget* budget) {
  pdf_obj* filters = pdf_dict_get(ctx, obj, PDF_NAME(Filter));
  pdf_obj* params = pdf_dict_get(ctx, obj, PDF_NAME(DecodeParms));
  const int n = pdf_is_array(ctx, filters) ? pdf_array_len(ctx, filters) : filters ? 1 : 0;
  for (int i = 0; i < n; ++i) {
    pdf_obj* name = pdf_is_array(ctx, filters) ? pdf_array_get(ctx, filters, i) : filters;
    if (stage_of(ctx, name) == Stage::other) {
      return pdf_open_stream(ctx, obj);
    }
  }
  // Each stage's input is metered; the last stage's output is what the caller counts.
  fz_stream* stm = pdf_open_raw_stream(ctx, obj);
  for (int i = 0; i < n; ++i) {
    pdf_obj* name = pdf_is_array(ctx, filters) ? pdf_array_get(ctx, filters, i) : filters;
    pdf_obj* p = pdf_is_array(ctx, params) ? pdf_array_get(ctx, params, i) : params;
    stm = open_stage(ctx, open_metered(ctx, stm, budget), stage_of(ctx, name), p);
  }
  return stm;
}

void spend_stream(fz_context* ctx, pdf_obj* obj, ContentBudget* budget) {
  if (!pdf_is_stream(ctx, obj)) return;
  fz_stream* stm = nullptr;
  InlineImageScan scan;
  unsigned char chunk[16384];
  fz_var(stm);
  fz_try(ctx) {
    stm = open_measured_stream(ctx, obj, budget);
    for (;;) {
      const size_t n = fz_read(ctx, stm, chunk, sizeof chunk);
      // MuPDF's reads turn a stage's error into the end of its data, so a stage stopped by the
      // budget or the deadline shows here only through the flags.
      if (budget->exceeded) over_budget(ctx, budget);
      check_deadline(ctx, budget);
      if (n == 0) break;
      if (n > budget->left) over_budget(ctx, budget);
      budget->left -= n;
      scan_inline_images(ctx, &scan, chunk, n, budget);
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) {
    // A stream that fails to decode is drawn as far as it goes; only the budget and the deadline
    // stop a page.
    if (budget->exceeded || budget->timed_out) fz_rethrow(ctx);
  }
}

void spend_resources(fz_context* ctx, pdf_obj* res, ContentBudget* budget, int depth,
                     pdf_cycle_list* up);

void spend_form(fz_context* ctx, pdf_obj* form, ContentBudget* budget, int depth,
                pdf_cycle_list* up) {
  pdf_cycle_list here;
  if (!pdf_is_stream(ctx, form) || depth > kMaxContentDepth || pdf_cycle(ctx, &here, up, form) ||
      !first_visit(ctx, form, budget)) {
    return;
  }
  if (--budget->visits_left < 0) over_budget(ctx, budget);
  check_deadline(ctx, budget);
  spend_stream(ctx, form, budget);
  spend_resources(ctx, pdf_dict_get(ctx, form, PDF_NAME(Resources)), budget, depth + 1, &here);
}

void spend_resources(fz_context* ctx, pdf_obj* res, ContentBudget* budget, int depth,
                     pdf_cycle_list* up) {
  pdf_obj* xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
  for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; ++i) {
    pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
    pdf_obj* subtype = pdf_dict_get(ctx, x, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) spend_form(ctx, x, budget, depth, up);
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) spend_image(ctx, x, budget);
  }
  pdf_obj* patterns = pdf_dict_get(ctx, res, PDF_NAME(Pattern));
  for (int i = 0, n = pdf_dict_len(ctx, patterns); i < n; ++i) {
    spend_form(ctx, pdf_dict_get_val(ctx, patterns, i), budget, depth, up);
  }
}

void spend_appearance(fz_context* ctx, pdf_obj* ap, ContentBudget* budget) {
  if (pdf_is_stream(ctx, ap)) {
    spend_form(ctx, ap, budget, 0, nullptr);
    return;
  }
  for (int i = 0, n = pdf_dict_len(ctx, ap); i < n; ++i) {
    spend_form(ctx, pdf_dict_get_val(ctx, ap, i), budget, 0, nullptr);
  }
}

// False, with the reason in `failure`, when the page's content is beyond the budget or its
// measurement outlasts the cookie's deadline.
bool content_within_budget(fz_context* ctx, fz_page* page, uint64_t limit, fz_cookie* cookie,
                           Failure* failure) {
  ContentBudget budget{limit, limit, MAX_PAGE_IMAGE_PIXELS, kMaxContentVisits, 0, 0, cookie,
                       nullptr, 0};
  fz_var(budget.seen);
  fz_try(ctx) {
    pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
    if (pdf) {
      budget.seen_objects = pdf_xref_len(ctx, pdf->doc);
      budget.seen = static_cast<unsigned char*>(fz_calloc(ctx, budget.seen_objects / 8 + 1, 1));
      pdf_obj* contents = pdf_dict_get(ctx, pdf->obj, PDF_NAME(Contents));
      if (pdf_is_array(ctx, contents)) {
        for (int i = 0, n = pdf_array_len(ctx, contents); i < n; ++i) {
          spend_stream(ctx, pdf_array_get(ctx, contents, i), &budget);
        }
      } else {
        spend_stream(ctx, contents, &budget);
      }
      spend_resources(ctx, pdf_page_resources(ctx, pdf), &budget, 0, nullptr);
      pdf_obj* annots = pdf_dict_get(ctx, pdf->obj, PDF_NAME(Annots));
      for (int i = 0, n = pdf_array_len(ctx, annots); i < n; ++i) {
        pdf_obj* ap = pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(AP));
        spend_appearance(ctx, pdf_dict_get(ctx, ap, PDF_NAME(N)), &budget);
      }
    }
  }
  fz_always(ctx) { fz_free(ctx, budget.seen); }
  fz_catch(ctx) {
    if (budget.exceeded || budget.timed_out) {
      std::snprintf(failure->message, kMessageSize, "%s", budget.exceeded ? kTooMuch : kTooSlow);
      return false;
    }
    // Anything else is left for the drawing itself to report or to draw around.
  }
  return true;
}

// A form that sets /NeedAppearances asks the reader to draw its fields from their values: the
// stored appearances may be empty or stale. The page's text and choice widgets get fresh ones in
// the in-memory document (the file is not written); check boxes keep their state appearances.
void synthesise_requested_appearances(fz_context* ctx, fz_page* page) {
  pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
  if (!pdf) return;
  fz_try(ctx) {
    pdf_obj* need = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf->doc), "Root/AcroForm/NeedAppearances");
    if (pdf_to_bool(ctx, need)) {
      for (pdf_annot* w = pdf_first_widget(ctx, pdf); w; w = pdf_next_widget(ctx, w)) {
        const enum pdf_widget_type type = pdf_widget_type(ctx, w);
        if (type != PDF_WIDGET_TYPE_TEXT && type != PDF_WIDGET_TYPE_COMBOBOX &&
            type != PDF_WIDGET_TYPE_LISTBOX) {
          continue;
        }
        // Without a stored appearance MuPDF makes one from the field's value.
        pdf_dict_del(ctx, pdf_annot_obj(ctx, w), PDF_NAME(AP));
        pdf_annot_request_resynthesis(ctx, w);
      }
      pdf_update_page(ctx, pdf);
    }
  }
  fz_catch(ctx) {
    // The page is drawn with the appearances it has.
  }
}

// Draws `page` into `out` (width x height RGB, rows packed) on white.
bool draw_page(fz_context* ctx, fz_page* page, fz_rect bounds, float scale, int width, int height,
               unsigned char* out, fz_cookie* cookie, Failure* failure) {
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  bool ok = true;
  fz_var(pix);
  fz_var(dev);
  fz_var(ok);
  fz_try(ctx) {
    fz_matrix ctm = fz_scale(scale, scale);
    fz_rect r = fz_transform_rect(bounds, ctm);
    ctm = fz_concat(ctm, fz_translate(-r.x0, -r.y0));
    // MuPDF draws straight into the caller's buffer: a second bitmap would double the peak
    // memory of the largest renders.
    pix =
        fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), width, height, nullptr, 0, width * 3, out);
    fz_clear_pixmap_with_value(ctx, pix, 0xff);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    synthesise_requested_appearances(ctx, page);
    fz_run_page(ctx, page, dev, ctm, cookie);
    fz_close_device(ctx, dev);
    if (cookie->abort) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kTooSlow);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
  }
  fz_catch(ctx) {
    remember(ctx, failure, kCannotDisplay);
    if (cookie->abort) std::snprintf(failure->message, kMessageSize, "%s", kTooSlow);
    ok = false;
  }
  return ok;
}

bool transform_page(fz_context* ctx, fz_page* page, fz_rect* bounds, fz_matrix* ctm,
                    Failure* failure) {
  fz_try(ctx) {
    pdf_page* pdf = pdf_page_from_fz_page(ctx, page);
    if (!pdf) fz_throw(ctx, FZ_ERROR_GENERIC, "not a PDF page");
    fz_rect box;
    pdf_page_transform(ctx, pdf, &box, ctm);
    *bounds = fz_bound_page(ctx, page);
  }
  fz_catch(ctx) {
    remember(ctx, failure, kCannotDisplay);
    return false;
  }
  return true;
}

fz_stext_page* page_stext(fz_context* ctx, fz_page* page, fz_cookie* cookie, Failure* failure) {
  fz_stext_page* text = nullptr;
  fz_device* dev = nullptr;
  fz_var(text);
  fz_var(dev);
  fz_try(ctx) {
    text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
    dev = fz_new_stext_device(ctx, text, nullptr);
    fz_run_page(ctx, page, dev, fz_identity, cookie);
    fz_close_device(ctx, dev);
    if (cookie->abort) fz_throw(ctx, FZ_ERROR_GENERIC, "%s", kTooSlow);
  }
  fz_always(ctx) { fz_drop_device(ctx, dev); }
  fz_catch(ctx) {
    fz_drop_stext_page(ctx, text);
    remember(ctx, failure, kCannotDisplay);
    if (cookie->abort) std::snprintf(failure->message, kMessageSize, "%s", kTooSlow);
    return nullptr;
  }
  return text;
}

fz_image* load_image(fz_context* ctx, const char* path, Failure* failure) {
  fz_image* image = nullptr;
  fz_var(image);
  fz_try(ctx) { image = fz_new_image_from_file(ctx, path); }
  fz_catch(ctx) {
    remember(ctx, failure, kBadImage);
    return nullptr;
  }
  return image;
}

// Decodes `image` as RGB with alpha into a pixmap owned by the caller.
fz_pixmap* image_pixels(fz_context* ctx, fz_image* image, Failure* failure) {
  fz_pixmap* decoded = nullptr;
  fz_pixmap* rgb = nullptr;
  fz_var(decoded);
  fz_var(rgb);
  fz_try(ctx) {
    decoded = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
    if (decoded->n - decoded->alpha == 3 && decoded->alpha &&
        fz_colorspace_is_rgb(ctx, decoded->colorspace)) {
      rgb = fz_keep_pixmap(ctx, decoded);
    } else {
      rgb = fz_convert_pixmap(ctx, decoded, fz_device_rgb(ctx), nullptr, nullptr,
                              fz_default_color_params, 1);
    }
  }
  fz_always(ctx) { fz_drop_pixmap(ctx, decoded); }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, rgb);
    remember(ctx, failure, kBadImage);
    return nullptr;
  }
  return rgb;
}

}  // namespace

struct RenderDocument::Impl {
  fz_context* ctx = nullptr;
  fz_document* doc = nullptr;

  ~Impl() {
    if (doc) fz_drop_document(ctx, doc);
    if (ctx) fz_drop_context(ctx);
  }

  // Loads a page for the lifetime of one call.
  struct Page {
    fz_context* ctx;
    fz_page* page;
    ~Page() { fz_drop_page(ctx, page); }
  };

  Page load(int index) const {
    Failure failure{};
    fz_page* page = load_page(ctx, doc, index, &failure);
    if (!page) throw RenderError(failure.message);
    return Page{ctx, page};
  }

  void check_content(const Page& page, fz_cookie* cookie) const {
    Failure failure{};
    if (!content_within_budget(ctx, page.page, MAX_PAGE_CONTENT_BYTES, cookie, &failure)) {
      if (cookie && cookie->abort) throw RenderTimeout(failure.message);
      throw RenderError(failure.message);
    }
  }

  fz_rect bounds(const Page& page) const {
    Failure failure{};
    fz_rect r{};
    if (!bound_page(ctx, page.page, &r, &failure)) throw RenderError(failure.message);
    return r;
  }
};

RenderDocument::RenderDocument(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->ctx = new_context();
  Failure failure{};
  impl_->doc = open_document(impl_->ctx, path.c_str(), &failure);
  if (!impl_->doc) throw RenderError(failure.message);
}

RenderDocument::~RenderDocument() = default;
RenderDocument::RenderDocument(RenderDocument&&) noexcept = default;
RenderDocument& RenderDocument::operator=(RenderDocument&&) noexcept = default;

int RenderDocument::page_count() const {
  Failure failure{};
  int n = count_pages(impl_->ctx, impl_->doc, &failure);
  if (n < 0) throw RenderError(failure.message);
  return n;
}

DisplaySize RenderDocument::page_size(int index) const {
  auto page = impl_->load(index);
  fz_rect r = impl_->bounds(page);
  return {static_cast<double>(r.x1) - r.x0, static_cast<double>(r.y1) - r.y0};
}

std::vector<DisplaySize> RenderDocument::page_sizes() const {
  const int count = page_count();
  std::vector<double> pairs(2 * static_cast<size_t>(count));
  std::vector<DisplaySize> sizes;
  sizes.reserve(static_cast<size_t>(count));
  if (walk_page_sizes(impl_->ctx, impl_->doc, count, pairs.data())) {
    for (int i = 0; i < count; ++i) sizes.push_back({pairs[2 * i], pairs[2 * i + 1]});
  } else {
    for (int i = 0; i < count; ++i) sizes.push_back(page_size(i));
  }
  return sizes;
}

void RenderDocument::save_repaired(const std::string& target) const {
  Failure failure{};
  if (!save_document(impl_->ctx, impl_->doc, target.c_str(), &failure)) {
    throw RenderError(failure.message);
  }
}

std::vector<PageObjectId> RenderDocument::page_objects() const {
  const int count = page_count();
  std::vector<int> pairs(2 * static_cast<size_t>(count));
  page_object_ids(impl_->ctx, impl_->doc, count, pairs.data());
  std::vector<PageObjectId> ids;
  ids.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ids.push_back({pairs[2 * i], pairs[2 * i + 1]});
  return ids;
}

PageTransform RenderDocument::page_transform(int index) const {
  auto page = impl_->load(index);
  Failure failure{};
  fz_rect bounds{};
  fz_matrix ctm{};
  if (!transform_page(impl_->ctx, page.page, &bounds, &ctm, &failure)) {
    throw RenderError(failure.message);
  }
  // Rendering shifts the bounds to the pixmap's origin; the transform does the same.
  Matrix m{ctm.a, ctm.b, ctm.c, ctm.d, static_cast<double>(ctm.e) - bounds.x0,
           static_cast<double>(ctm.f) - bounds.y0};
  return {{static_cast<double>(bounds.x1) - bounds.x0, static_cast<double>(bounds.y1) - bounds.y0},
          m};
}

double rendered_extent(double points, double scale) {
  return std::ceil(points * scale - 1e-9);
}

RasterImage RenderDocument::render(int index, double scale) const {
  auto page = impl_->load(index);
  fz_rect bounds = impl_->bounds(page);
  const double w = rendered_extent(static_cast<double>(bounds.x1) - bounds.x0, scale);
  const double h = rendered_extent(static_cast<double>(bounds.y1) - bounds.y0, scale);
  if (!(w >= 1 && h >= 1)) throw RenderError("The page has no area to render.");
  if (w * h > MAX_RENDER_PIXELS) throw RenderError("The page is too large to render at this scale.");
  Failure failure{};
  fz_cookie cookie{};
  bool drawn = false;
  {
    // One deadline for the measurement and the drawing: the user waits for both.
    Deadline deadline(&cookie, render_time_limit());
    impl_->check_content(page, &cookie);
    RasterImage image(static_cast<int>(w), static_cast<int>(h), RasterImage::Format::rgb);
    drawn = draw_page(impl_->ctx, page.page, bounds, static_cast<float>(scale), image.width(),
                      image.height(), image.data(), &cookie, &failure);
    if (drawn) return image;
  }
  if (cookie.abort) throw RenderTimeout(failure.message);
  throw RenderError(failure.message);
}

std::vector<TextChar> RenderDocument::page_text(int index) const {
  auto page = impl_->load(index);
  Failure failure{};
  fz_cookie cookie{};
  fz_stext_page* text = nullptr;
  {
    Deadline deadline(&cookie, render_time_limit());
    impl_->check_content(page, &cookie);
    text = page_stext(impl_->ctx, page.page, &cookie, &failure);
  }
  if (!text) throw RenderError(failure.message);
  std::vector<TextChar> chars;
  try {
    for (fz_stext_block* block = text->first_block; block; block = block->next) {
      if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
      for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
        for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
          fz_rect box = fz_rect_from_quad(ch->quad);
          chars.push_back({static_cast<char32_t>(ch->c), box.x0, box.y0, box.x1, box.y1});
        }
      }
    }
  } catch (...) {
    fz_drop_stext_page(impl_->ctx, text);
    throw;
  }
  fz_drop_stext_page(impl_->ctx, text);
  return chars;
}

namespace {
std::atomic<std::chrono::milliseconds::rep> g_render_time_limit{MAX_RENDER_TIME.count()};
}  // namespace

std::chrono::milliseconds render_time_limit() {
  return std::chrono::milliseconds(g_render_time_limit.load());
}

void set_render_time_limit(std::chrono::milliseconds limit) {
  g_render_time_limit.store(limit.count());
}

RasterImage decode_image_file(const std::string& path, double max_pixels) {
  struct Context {
    fz_context* ctx = new_context();
    fz_image* image = nullptr;
    fz_pixmap* pix = nullptr;
    ~Context() {
      fz_drop_pixmap(ctx, pix);
      fz_drop_image(ctx, image);
      fz_drop_context(ctx);
    }
  } c;
  Failure failure{};
  c.image = load_image(c.ctx, path.c_str(), &failure);
  if (!c.image) throw RenderError(failure.message);
  if (c.image->w <= 0 || c.image->h <= 0 ||
      static_cast<double>(c.image->w) * c.image->h > max_pixels) {
    throw RenderError("The image is empty or too large.");
  }
  c.pix = image_pixels(c.ctx, c.image, &failure);
  if (!c.pix) throw RenderError(failure.message);

  RasterImage out(c.pix->w, c.pix->h, RasterImage::Format::rgba);
  const int n = c.pix->n;
  const bool has_alpha = c.pix->alpha != 0;
  for (int y = 0; y < c.pix->h; ++y) {
    const unsigned char* src = c.pix->samples + static_cast<ptrdiff_t>(c.pix->stride) * y;
    uint8_t* dst = out.row(y);
    for (int x = 0; x < c.pix->w; ++x, src += n, dst += 4) {
      const int a = has_alpha ? src[n - 1] : 255;
      for (int k = 0; k < 3; ++k) {
        // MuPDF keeps colour premultiplied by alpha; images here carry straight alpha.
        dst[k] = a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (src[k] * 255 + a / 2) / a));
      }
      dst[3] = static_cast<uint8_t>(a);
    }
  }
  return out;
}

}  // namespace paperwren
