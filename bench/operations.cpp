#include "bench/operations.hpp"

#include <charconv>
#include <cstdint>
#include <exception>
#include <ostream>
#include <stdexcept>

#include "backend/pdf_backend.hpp"
#include "bench/open_pipeline.hpp"
#include "bench/thumbnails.hpp"
#include "platform/files.hpp"
#include "security/app_security.hpp"

namespace paperwren::bench {

namespace {

class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

template <typename T>
T parse_number(const std::string& text, const char* what) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw UsageError(std::string("Not a valid ") + what + ": " + text);
  }
  return value;
}

// A cheap digest of rendered pixels, printed so that a run shows it rendered something.
uint64_t fold(uint64_t sum, const RasterImage& image) {
  sum = sum * 31 + static_cast<uint64_t>(image.width()) * 65536 + image.height();
  const size_t size = image.stride() * image.height();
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

void run_render(const std::string& file, const std::vector<std::string>& args,
                std::ostream& out) {
  const int page = parse_number<int>(args.at(0), "page index");
  const double scale = args.size() > 1 ? parse_number<double>(args[1], "scale") : 1.15;
  PDFBackend backend;
  backend.open(file);
  const auto image = backend.render(page, scale);
  out << "page " << page << ' ' << image.width() << "x" << image.height() << " digest "
      << fold(0, image) << '\n';
}

void run_thumbnails(const std::string& file, const std::vector<std::string>& args,
                    std::ostream& out) {
  const double scale = args.size() > 0 ? parse_number<double>(args[0], "scale") : kThumbnailScale;
  int threads = 1;
  if (args.size() > 1) {
    threads = args[1] == "auto" ? 0 : parse_number<int>(args[1], "thread count");
  }
  // The images are dropped once seen, as a window keeps them in its own widgets.
  uint64_t digest = 0;
  int rendered = 0;
  render_thumbnails(file, scale, threads, [&](int, RasterImage&& image) {
    digest ^= fold(0, image);
    ++rendered;
  });
  out << rendered << " thumbnails, digest " << digest << '\n';
}

void run_limits(const std::string& file, const std::vector<std::string>&, std::ostream& out) {
  PDFBackend backend;
  backend.open(file);
  validate_document_limits(backend);
  out << "within limits\n";
}

void run_snapshot(const std::string& file, const std::vector<std::string>& args,
                  std::ostream& out) {
  copy_file_with_metadata(file, args.at(0));
  out << "copied to " << args[0] << '\n';
}

// An operation of the engine or the security services plugs in here with one line and a
// function like the ones above; bench/compare then fills its row of the table.
const std::vector<Operation> kOperations = {
    {"open", "", "candidate check, work copy, open, limits, render page 0 at 1.15", 0, 0,
     run_open},
    {"render", "PAGE [SCALE]", "render one page (0-based) at SCALE (default 1.15)", 1, 2,
     run_render},
    {"thumbnails", "[SCALE] [THREADS|auto]",
     "render every page at SCALE (default 0.18) on THREADS workers (default 1; auto: per core)", 0, 2,
     run_thumbnails},
    {"limits", "", "open and run the document limits check", 0, 0, run_limits},
    {"snapshot", "DEST", "copy the file with its metadata, as the undo history does", 1, 1,
     run_snapshot},
};

void print_usage(std::ostream& err) {
  err << "usage: paperwren_op OPERATION FILE [ARGS...]\n"
         "       paperwren_op --list\noperations:\n";
  for (const auto& op : kOperations) {
    err << "  " << op.name << " FILE " << op.arguments << "\n      " << op.summary << '\n';
  }
}

}  // namespace

const std::vector<Operation>& operations() { return kOperations; }

const Operation* find_operation(std::string_view name) {
  for (const auto& op : kOperations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

int run_operation_command(std::span<const std::string> args, std::ostream& out,
                          std::ostream& err) {
  if (args.size() == 1 && args[0] == "--list") {
    for (const auto& op : kOperations) out << op.name << '\n';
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
