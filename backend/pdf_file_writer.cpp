#include "backend/pdf_file_writer.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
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
  const fs::path temp = create_temp_file(system_temp_dir(), prefix, ".pdf");
  try {
    write_pdf_file(pdf, temp, options);
    flush_file(temp);
    replace_file(temp, target);
  } catch (...) {
    std::error_code ec;
    fs::remove(temp, ec);
    throw;
  }
}

}  // namespace paperwren
