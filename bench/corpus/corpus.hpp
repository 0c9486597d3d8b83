#pragma once

#include <filesystem>
#include <string>

namespace paperwren::bench {

namespace fs = std::filesystem;

// How big each document of the corpus is.
struct CorpusSize {
  int text_pages = 0;   // pages of text, vector graphics and several fonts
  int image_pages = 0;  // pages that each show a raster image
  int many_pages = 0;   // small pages of the large-count document (a tenth-size twin is made too)
  int form_fields = 0;  // text fields and check boxes with appearance streams
  friend bool operator==(const CorpusSize&, const CorpusSize&) = default;
};

// The documents that the benchmarks run on.
inline constexpr CorpusSize FULL_CORPUS{1500, 200, 5000, 300};
// Tiny versions for smoke runs and tests.
inline constexpr CorpusSize SMALL_CORPUS{12, 3, 50, 12};

// Where each document of a corpus folder lies.
struct Corpus {
  fs::path dir;
  CorpusSize size;
  fs::path text() const { return dir / "text.pdf"; }
  fs::path images() const { return dir / "images.pdf"; }
  fs::path many_pages() const { return dir / "many_pages.pdf"; }
  fs::path many_pages_tenth() const { return dir / "many_pages_tenth.pdf"; }
  fs::path forms() const { return dir / "forms.pdf"; }
  fs::path stamp() const { return dir / "stamp.pdf"; }
};

// Each writer builds the same bytes for the same arguments, so runs on different machines
// measure the same files. Each writes a temporary file beside `path` and renames it into place.
void write_text_document(const fs::path& path, int pages);
void write_image_document(const fs::path& path, int pages);
void write_small_pages_document(const fs::path& path, int pages);
// Fields are laid out thirty to a page; two of every three are text fields.
void write_form_document(const fs::path& path, int fields);
// One Letter page with one line of text near its top-left corner, for overlay comparisons.
void write_stamp_document(const fs::path& path);

// Writes every document of `size` into `dir` (created when missing). A folder that already
// holds a complete corpus of the same size is reused as it is.
Corpus make_corpus(const fs::path& dir, const CorpusSize& size);

}  // namespace paperwren::bench
