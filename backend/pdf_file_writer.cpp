#include "backend/pdf_file_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <system_error>

#include "platform/files.hpp"

namespace paperwren {

void write_pdf_file(QPDF& pdf, const fs::path& path, const WriterOptions& options) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw FileError("Cannot open", path, errno);
  try {
    QPDFWriter out(pdf, path.c_str(), file, false);
    if (options) options(out);
    out.write();
  } catch (...) {
    std::fclose(file);
    throw;
  }
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const int error = errno;
  if (std::fclose(file) != 0 || !flushed) {
    throw FileError("Cannot write", path, flushed ? errno : error);
  }
}

void replace_with_pdf(QPDF& pdf, const fs::path& target, std::string_view prefix,
                      const WriterOptions& options) {
  // Work-copy rewrites need no flush: a crash loses the session's unsaved state either way, and
  // only the export to the user's file must survive one.
  replace_through_temp_file(
      target, system_temp_dir(), prefix,
      [&](const fs::path& temp) { write_pdf_file(pdf, temp, options); }, false);
}

}  // namespace paperwren
