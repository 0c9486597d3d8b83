#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

class QPDF;
class QPDFWriter;

namespace paperwren {

// Sets a writer's options before it writes.
using WriterOptions = std::function<void(QPDFWriter&)>;

// How the security services write a rebuilt document: unencrypted, with generated object
// streams and compressed streams, linearised when `linearize`.
void set_rewrite_options(QPDFWriter& writer, bool linearize);

// Writes `pdf` to `path` through a handle of its own and makes sure every byte reached the
// file. QPDFWriter left alone reports no failed buffered write (a full disk, a file size limit),
// and renaming such a file over a document would lose it.
void write_pdf_file(QPDF& pdf, const std::filesystem::path& path,
                    const WriterOptions& options = {});

// Writes `pdf` whole to a new temporary file (prefix + random part + ".pdf") beside `target`
// (the work copy's private folder for every rewrite of it) and renames it over `target`. On any
// failure the temporary file is removed and `target` keeps its old content.
void replace_with_pdf(QPDF& pdf, const std::filesystem::path& target, std::string_view prefix,
                      const WriterOptions& options = {});

}  // namespace paperwren
