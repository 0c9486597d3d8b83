#include "backend/pdf_file_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <system_error>
#include <vector>

#include "platform/files.hpp"

namespace paperwren {

void set_rewrite_options(QPDFWriter& writer, bool linearize) {
  writer.setPreserveEncryption(false);
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.setCompressStreams(true);
  writer.setLinearization(linearize);
}

namespace {

// The file end of the writer's pipelines. The library's own stdio pipeline flushes its stream
// whenever a pipeline above it finishes, which is after every stream object: one system call
// each. This one leaves the stream's buffer alone; the caller flushes once at the end.
class FileSink : public Pipeline {
 public:
  explicit FileSink(std::FILE* file) : Pipeline("paperwren output", nullptr), file_(file) {}

  void write(unsigned char const* data, size_t len) override {
    if (len > 0 && std::fwrite(data, 1, len, file_) != len && error_ == 0) {
      error_ = errno ? errno : EIO;
    }
  }
  void finish() override {}

  // The system's error number of the first failed write, 0 when none failed.
  int error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

// The writer copies the trailer it is given: without /Size (qpdf's rebuild of a damaged file's
// cross-reference data keeps a trailer that had none) it writes a trailer without one and a
// cross-reference table without its subsection header, fails to linearise, and an encrypted copy
// can no longer be opened at all. The value is the writer's own; only the key must be there. The
// catalog is written as an object of its own, as the format asks.
void make_trailer_sound(QPDF& pdf) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  if (!trailer.getKey("/Size").isInteger()) {
    trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
  }
  QPDFObjectHandle root = trailer.getKey("/Root");
  if (root.isDictionary() && !root.isIndirect()) {
    trailer.replaceKey("/Root", pdf.makeIndirectObject(root));
  }
}

}  // namespace

void write_pdf_file(QPDF& pdf, const fs::path& path, const WriterOptions& options) {
  make_trailer_sound(pdf);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw FileError("Cannot open", path, errno);
  std::vector<char> buffer(1 << 16);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
  FileSink sink(file);
  try {
    QPDFWriter out(pdf);
    out.setOutputPipeline(&sink);
    if (options) options(out);
    out.write();
  } catch (...) {
    std::fclose(file);
    throw;
  }
  const bool flushed = sink.error() == 0 && std::fflush(file) == 0 && !std::ferror(file);
  const int error = sink.error() ? sink.error() : errno;
  if (std::fclose(file) != 0 || !flushed) {
    throw FileError("Cannot write", path, flushed ? errno : error);
  }
}

void replace_with_pdf(QPDF& pdf, const fs::path& target, std::string_view prefix,
                      const WriterOptions& options) {
  // Work-copy rewrites need no flush: a crash loses the session's unsaved state either way, and
  // only the export to the user's file must survive one.
  replace_through_temp_file(
      target, prefix, [&](const fs::path& temp) { write_pdf_file(pdf, temp, options); }, false);
}

}  // namespace paperwren
