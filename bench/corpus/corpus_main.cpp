// paperwren_corpus OUTDIR [--small]: writes the benchmark documents into OUTDIR.
#include <exception>
#include <iostream>
#include <string>

#include "bench/corpus/corpus.hpp"

// The first argument not starting with a dash is OUTDIR; "--small" may come before or after it.
int main(int argc, char** argv) {
  using namespace paperwren::bench;
  std::string dir;
  CorpusSize size = FULL_CORPUS;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--small") {
      size = SMALL_CORPUS;
    } else if (dir.empty() && !arg.starts_with("-")) {
      dir = arg;
    } else {
      dir.clear();
      break;
    }
  }
  if (dir.empty()) {
    std::cerr << "usage: paperwren_corpus OUTDIR [--small]\n";
    return 2;
  }
  try {
    const Corpus corpus = make_corpus(dir, size);
    // Prints each document's path, one per line, so a calling script can read where the files
    // went.
    for (const auto& file : {corpus.text(), corpus.images(), corpus.many_pages(),
                             corpus.many_pages_tenth(), corpus.forms(), corpus.stamp()}) {
      std::cout << file.string() << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "paperwren_corpus: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
