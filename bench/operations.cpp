/*
 * Holds the driver's table of benchmarkable operations and the command line that picks one of
 * them. run_operation_command looks the operation up by name in OPERATIONS and checks the argument
 * count against its bounds. It then calls the operation's run function with FILE and the remaining
 * arguments. Each run function parses its own numbers with parse_number, calls one engine or
 * security service, and writes one line to the output stream. A bad command line surfaces as
 * UsageError and maps to exit status 2; any other exception maps to 1.
 */
#include "bench/operations.hpp"

#include <charconv>
#include <cstdint>
#include <exception>
#include <map>
#include <ostream>
#include <stdexcept>

#include "app/model/defaults.hpp"
#include "backend/pdf_backend.hpp"
#include "bench/open_pipeline.hpp"
#include "bench/thumbnails.hpp"
#include "platform/files.hpp"
#include "security/app_security.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren::bench {

namespace {

// Kept apart from other errors so the driver can report a bad command line with status 2 instead
// of 1; it derives from std::exception, so it must be caught before that.
class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

template <typename T>
T parse_number(const std::string& text, const char* what) {
  T value{};
  // The whole text must be consumed. Read as an int, "1.5" stops at the dot and is rejected. Empty
  // text, leading spaces, a plus sign and values out of range for T are rejected too.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string("Not a valid ") + what + ": " + text);
  }
  return value;
}

// A cheap digest of rendered pixels, printed so that a run shows it rendered something.
uint64_t fold(uint64_t sum, const RasterImage& image) {
  // The image's shape goes in before any pixel. With sum 0, a 612x792 image starts from 612 *
  // 65536 + 792 = 40108824, so equal bytes in different shapes still differ. Unsigned wraparound
  // is defined.
  sum = sum * 31 + static_cast<uint64_t>(image.width()) * 65536 + image.height();
  const size_t size = image.stride() * image.height();
  // Samples every 61st byte across stride * height, row padding included, which keeps the digest
  // cheap on large pages; it is not a full checksum.
  for (size_t i = 0; i < size; i += 61) sum = sum * 131 + image.data()[i];
  return sum;
}

void run_open(const std::string& file, const std::vector<std::string>&, std::ostream& out) {
  const fs::path session = create_private_session_dir();
  try {
    const auto opened = open_pipeline(file, session);
    out << "pages " << opened.page_count << ", first page " << opened.first_page.width() << "x"
        << opened.first_page.height() << '\n';
  } catch (...) {
    cleanup_session_dir(session);
    throw;
  }
  cleanup_session_dir(session);
}

void run_render(const std::string& file, const std::vector<std::string>& args, std::ostream& out) {
  const int page = parse_number<int>(args.at(0), "page index");
  // The optional second argument overrides the window's default zoom.
  const double scale = args.size() > 1 ? parse_number<double>(args[1], "scale") : defaults::ZOOM;
  PDFBackend backend;
  backend.open(file);
  const auto image = backend.render(page, scale);
  out << "page " << page << ' ' << image.width() << "x" << image.height() << " digest "
      << fold(0, image) << '\n';
}

void run_thumbnails(const std::string& file, const std::vector<std::string>& args,
                    std::ostream& out) {
  int threads = 1;
  // "auto" becomes 0 threads, the value this driver passes for per-core workers; without an
  // argument one thread is used.
  if (!args.empty()) threads = args[0] == "auto" ? 0 : parse_number<int>(args[0], "thread count");
  // The images are dropped once seen, as a window keeps them in its own widgets.
  uint64_t digest = 0;
  int rendered = 0;
  render_thumbnails(file, threads, [&](int, RasterImage&& image) {
    // XOR of the per-image digests gives the same total whatever order the images arrive in.
    digest ^= fold(0, image);
    ++rendered;
  });
  out << rendered << " thumbnails, digest " << digest << '\n';
}

void run_limits(const std::string& file, const std::vector<std::string>&, std::ostream& out) {
  PDFBackend backend;
  backend.open(file);
  // The line below is written only if the check returns; an exception from it becomes exit status
  // 1.
  validate_document_limits(backend);
  out << "within limits\n";
}

void run_snapshot(const std::string& file, const std::vector<std::string>& args,
                  std::ostream& out) {
  copy_file_with_metadata(file, args.at(0));
  out << "copied to " << args[0] << '\n';
}

// The engine as the window holds it: the document was opened when it was loaded, so an edit
// costs only its own reads and rewrite.
PDFBackend opened(const std::string& file) {
  PDFBackend backend;
  backend.open(file);
  return backend;
}

void run_add_text(const std::string& file, const std::vector<std::string>& args,
                  std::ostream& out) {
  const int page = parse_number<int>(args.at(0), "page index");
  const double x = parse_number<double>(args.at(1), "x");
  const double y = parse_number<double>(args.at(2), "y");
  PDFBackend backend = opened(file);
  backend.add_text(page, x, y, args.at(3));
  out << "added text to page " << page << '\n';
}

// The lines of a text box go into one batch, so the box costs one rewrite like a single line.
void run_text_box(const std::string& file, const std::vector<std::string>& args,
                  std::ostream& out) {
  const int page = parse_number<int>(args.at(0), "page index");
  const double x = parse_number<double>(args.at(1), "x");
  const double y = parse_number<double>(args.at(2), "y");
  const int lines = parse_number<int>(args.at(3), "line count");
  // A count below one is a command-line error (status 2), not an engine failure.
  if (lines < 1) throw UsageError("A text box has at least one line.");
  constexpr double SIZE = 12;
  PageMarks marks;
  for (int i = 0; i < lines; ++i) {
    marks.text(x, y + i * SIZE * 1.2, "Line " + std::to_string(i + 1) + " of the text box", SIZE);
  }
  PDFBackend backend = opened(file);
  backend.add_marks(page, marks);
  out << "placed " << lines << " lines on page " << page << '\n';
}

void run_rotate(const std::string& file, const std::vector<std::string>& args, std::ostream& out) {
  const int page = parse_number<int>(args.at(0), "page index");
  const int degrees = args.size() > 1 ? parse_number<int>(args[1], "angle") : 90;
  PDFBackend backend = opened(file);
  backend.rotate(page, degrees);
  out << "rotated page " << page << " by " << degrees << '\n';
}

void run_delete(const std::string& file, const std::vector<std::string>& args, std::ostream& out) {
  const int page = parse_number<int>(args.at(0), "page index");
  PDFBackend backend = opened(file);
  backend.delete_page(page);
  out << "deleted page " << page << '\n';
}

void run_redact(const std::string& file, const std::vector<std::string>& args, std::ostream& out) {
  const int page = parse_number<int>(args.at(0), "page index");
  // The rectangle comes from two corners in the order X1 Y1 X2 Y2, as the usage text lists them.
  const PageRect rect{
      parse_number<double>(args.at(1), "x1"), parse_number<double>(args.at(2), "y1"),
      parse_number<double>(args.at(3), "x2"), parse_number<double>(args.at(4), "y2")};
  secure_redact_raster(file, page, {rect});
  // The dpi printed is the constant, not a value read back from the redacted file.
  out << "redacted page " << page << " at " << DEFAULT_REDACTION_DPI << " dpi\n";
}

void run_sanitize(const std::string& file, const std::vector<std::string>&, std::ostream& out) {
  sanitize_pdf(file);
  out << "sanitized\n";
}

void run_encrypt(const std::string& file, const std::vector<std::string>& args, std::ostream& out) {
  encrypt_copy(file, args.at(0), args.at(1));
  out << "protected copy written to " << args[0] << '\n';
}

void run_fill_field(const std::string& file, const std::vector<std::string>& args,
                    std::ostream& out) {
  PDFBackend backend = opened(file);
  // update_fields returns a list of strings. When that list is not empty, its first entry is
  // printed in place of the confirmation, and the exit status stays 0.
  const auto missing = backend.update_fields({{args.at(0), args.at(1)}});
  out << (missing.empty() ? "filled " + args[0] : missing.front()) << '\n';
}

// Fill Form's Apply Fields: every field of the form given a value, all flattened.
void run_fill_form(const std::string& file, const std::vector<std::string>&, std::ostream& out) {
  PDFBackend backend = opened(file);
  std::map<std::string, std::string> values;
  for (const auto& field : backend.form_fields()) {
    // Check boxes (type /Btn) get /Yes and every other field gets the text Filled. The map keeps
    // one value per name, so fields sharing a name count once.
    values[field.name] = field.type == "/Btn" ? "/Yes" : "Filled";
  }
  const auto unpainted = backend.fill_and_flatten_fields(values);
  // The count is the number of values given minus the entries fill_and_flatten_fields returns as
  // unpainted.
  out << "flattened " << values.size() - unpainted.size() << " fields\n";
}

// An operation of the engine or the security services plugs in here with one line and a
// function like the ones above; bench/compare then fills its row of the table.
const std::vector<Operation> OPERATIONS = {
    {"open", "", "candidate check, work copy, open, limits, render page 0 at 1.15", 0, 0, run_open},
    {"render", "PAGE [SCALE]", "render one page (0-based) at SCALE (default 1.15)", 1, 2,
     run_render},
    {"thumbnails", "[THREADS|auto]",
     "render every page at the thumbnail strip's scales on THREADS workers (default 1; auto: per "
     "core)",
     0, 1, run_thumbnails},
    {"limits", "", "open and run the document limits check", 0, 0, run_limits},
    {"snapshot", "DEST", "copy the file with its metadata, as the undo history does", 1, 1,
     run_snapshot},
    {"add-text", "PAGE X Y TEXT", "one line of 12-point Helvetica at (X, Y) in display points", 4,
     4, run_add_text},
    {"text-box", "PAGE X Y LINES", "a text box of LINES lines placed as one batch", 4, 4,
     run_text_box},
    {"rotate", "PAGE [DEGREES]", "turn one page by DEGREES (default 90)", 1, 2, run_rotate},
    {"delete", "PAGE", "delete one page", 1, 1, run_delete},
    {"redact", "PAGE X1 Y1 X2 Y2", "secure redaction of one rectangle, page rasterised at 300 dpi",
     5, 5, run_redact},
    {"sanitize", "", "remove metadata, attachments and scripts", 0, 0, run_sanitize},
    {"encrypt", "TARGET PASSWORD", "write an AES-256 protected copy to TARGET", 2, 2, run_encrypt},
    {"fill-field", "NAME VALUE", "click-to-fill: write one field's value", 2, 2, run_fill_field},
    {"fill-form", "", "Fill Form: give every field a value and flatten them all", 0, 0,
     run_fill_form},
};

// For each operation, prints its argument pattern and summary, all to the error stream.
void print_usage(std::ostream& err) {
  err << "usage: paperwren_op OPERATION FILE [ARGS...]\n"
         "       paperwren_op --list\noperations:\n";
  for (const auto& op : OPERATIONS) {
    err << "  " << op.name << " FILE " << op.arguments << "\n      " << op.summary << '\n';
  }
}

}  // namespace

// Callers see the table in the same order as --list prints it.
const std::vector<Operation>& operations() { return OPERATIONS; }

// Linear search by exact name; nullptr when no operation matches.
const Operation* find_operation(std::string_view name) {
  for (const auto& op : OPERATIONS) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

// args holds no program name: args[0] names the operation, args[1] is FILE and the rest go to the
// operation.
int run_operation_command(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  // --list counts only when it is the sole argument, and it prints bare names to out, one per
  // line.
  if (args.size() == 1 && args[0] == "--list") {
    for (const auto& op : OPERATIONS) out << op.name << '\n';
    return 0;
  }
  if (args.size() < 2) {
    print_usage(err);
    return 2;
  }
  const Operation* op = find_operation(args[0]);
  if (!op) {
    err << "paperwren_op: no operation named \"" << args[0] << "\" is built\n";
    print_usage(err);
    return 2;
  }
  // rest drops the operation name and FILE, and its size is held to the table's bounds before run
  // is called. For example, render accepts "0 2.0" but fails with no extra argument or with three.
  const std::vector<std::string> rest(args.begin() + 2, args.end());
  if (static_cast<int>(rest.size()) < op->min_arguments ||
      static_cast<int>(rest.size()) > op->max_arguments) {
    err << "usage: paperwren_op " << op->name << " FILE " << op->arguments << '\n';
    return 2;
  }
  try {
    op->run(args[1], rest, out);
  } catch (const UsageError& e) {
    err << "paperwren_op: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    err << "paperwren_op " << op->name << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace paperwren::bench
