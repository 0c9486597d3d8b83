#include "platform/renderer/content_budget.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/renderer/renderer.hpp"

namespace paperwren::renderer {

namespace {

// Each stream is measured once however often the page uses it: real files share one resource
// dictionary between all their forms, and measuring every path through such a graph costs
// exponential time.
struct ContentBudget {
  uint64_t left;
  // Bytes that the decoding stages of the page's streams may pass to each other: a stage that
  // turns gigabytes into nothing (whitespace through a hex decoder) costs time all the same.
  uint64_t stage_left;
  double image_pixels_left;
  int visits_left;
  int exceeded;
  int timed_out;
  // A content stream is encoded with an image codec.
  int image_coded;
  fz_cookie* cookie;
  // One bit per object number: the streams already measured.
  unsigned char* seen;
  int seen_objects;
};

constexpr int MAX_CONTENT_VISITS = 100000;
constexpr int MAX_CONTENT_DEPTH = 32;

[[noreturn]] void over_budget(fz_context* ctx, ContentBudget* budget) {
  budget->exceeded = 1;
  fz_throw(ctx, FZ_ERROR_GENERIC, "content budget exceeded");
}

void check_deadline(fz_context* ctx, ContentBudget* budget) {
  if (budget->cookie && budget->cookie->abort) {
    budget->timed_out = 1;
    fz_throw(ctx, FZ_ERROR_GENERIC, "%s", TOO_SLOW);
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
  constexpr int MAX_DICTIONARY_BYTES = 4096;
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
    if (ended || ++scan->dictionary_bytes > MAX_DICTIONARY_BYTES) *scan = InlineImageScan{};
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

enum class Stage { flate, lzw, hex, ascii85, run_length, image, other };

Stage stage_of(fz_context* ctx, pdf_obj* name) {
  // Image codecs: no content stream may use them, and their decoders run to the end of the data
  // without looking at the deadline.
  for (pdf_obj* image : {PDF_NAME(JBIG2Decode), PDF_NAME(DCTDecode), PDF_NAME(DCT),
                         PDF_NAME(JPXDecode), PDF_NAME(CCITTFaxDecode), PDF_NAME(CCF)}) {
    if (pdf_name_eq(ctx, name, image)) return Stage::image;
  }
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

// Adds one decoding stage on top of `chain`, taking over the caller's reference to it: MuPDF's
// filters keep a reference of their own.
fz_stream* open_stage(fz_context* ctx, fz_stream* chain, Stage stage, pdf_obj* params) {
  fz_stream* out = nullptr;
  fz_var(out);
  fz_try(ctx) {
    switch (stage) {
      case Stage::flate:
        out = fz_open_flated(ctx, chain, 15);
        break;
      case Stage::lzw:
        out = fz_open_lzwd(ctx, chain, int_or(ctx, params, PDF_NAME(EarlyChange), 1), 9, 0, 0);
        break;
      case Stage::hex:
        out = fz_open_ahxd(ctx, chain);
        break;
      case Stage::ascii85:
        out = fz_open_a85d(ctx, chain);
        break;
      case Stage::run_length:
        out = fz_open_rld(ctx, chain);
        break;
      case Stage::image:
      case Stage::other:
        out = fz_keep_stream(ctx, chain);
        break;
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, chain); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  const int predictor = pdf_dict_get_int(ctx, params, PDF_NAME(Predictor));
  if ((stage == Stage::flate || stage == Stage::lzw) && predictor > 1) {
    fz_stream* predicted = nullptr;
    fz_var(predicted);
    fz_try(ctx) {
      predicted = fz_open_predict(ctx, out, predictor, int_or(ctx, params, PDF_NAME(Columns), 1),
                                  int_or(ctx, params, PDF_NAME(Colors), 1),
                                  int_or(ctx, params, PDF_NAME(BitsPerComponent), 8));
    }
    fz_always(ctx) { fz_drop_stream(ctx, out); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    out = predicted;
  }
  return out;
}

// The decoded content of a stream, each decoding stage's input metered. A content stream encoded
// with an image codec is refused unread; other filters that content streams do not use (crypt
// filters) leave the decoding to MuPDF as a whole.
fz_stream* open_measured_stream(fz_context* ctx, pdf_obj* obj, ContentBudget* budget) {
  pdf_obj* filters = pdf_dict_get(ctx, obj, PDF_NAME(Filter));
  pdf_obj* params = pdf_dict_get(ctx, obj, PDF_NAME(DecodeParms));
  const int n = pdf_is_array(ctx, filters) ? pdf_array_len(ctx, filters) : filters ? 1 : 0;
  bool whole = false;
  for (int i = 0; i < n; ++i) {
    pdf_obj* name = pdf_is_array(ctx, filters) ? pdf_array_get(ctx, filters, i) : filters;
    const Stage stage = stage_of(ctx, name);
    if (stage == Stage::image) {
      budget->image_coded = 1;
      fz_throw(ctx, FZ_ERROR_GENERIC, "content stream with an image filter");
    }
    whole = whole || stage == Stage::other;
  }
  if (whole) return pdf_open_stream(ctx, obj);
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
    if (budget->exceeded || budget->timed_out || budget->image_coded) fz_rethrow(ctx);
  }
}

void spend_resources(fz_context* ctx, pdf_obj* res, ContentBudget* budget, int depth,
                     pdf_cycle_list* up);

void spend_form(fz_context* ctx, pdf_obj* form, ContentBudget* budget, int depth,
                pdf_cycle_list* up) {
  pdf_cycle_list here;
  if (!pdf_is_stream(ctx, form) || depth > MAX_CONTENT_DEPTH || pdf_cycle(ctx, &here, up, form) ||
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

}  // namespace

bool content_within_budget(fz_context* ctx, fz_page* page, uint64_t limit, fz_cookie* cookie,
                           Failure* failure) {
  ContentBudget budget{};
  budget.left = budget.stage_left = limit;
  budget.image_pixels_left = MAX_PAGE_IMAGE_PIXELS;
  budget.visits_left = MAX_CONTENT_VISITS;
  budget.cookie = cookie;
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
    if (budget.exceeded || budget.timed_out || budget.image_coded) {
      set_failure(failure, budget.image_coded ? IMAGE_CONTENT
                           : budget.exceeded  ? TOO_MUCH
                                              : TOO_SLOW);
      return false;
    }
    // Anything else is left for the drawing itself to report or to draw around.
  }
  return true;
}

}  // namespace paperwren::renderer
