#include "backend/block_file_source.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <qpdf/FileInputSource.hh>
#include <string>
#include <vector>

#include "tests/fixtures/pdf_fixtures.hpp"

namespace paperwren {
namespace {

using testing::TempDir;

// Lines with every kind of line end, runs of them, one across the 64 KiB block boundary, and a
// last line without one.
std::string sample() {
  std::string text;
  while (text.size() < 65536 - 3) text += "obj 12 0 R\n<< /Type /Page >>\r\n";
  text.resize(65536 - 3);
  text += "ab\r\n\r\ncd\rxyz";
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + (i % 3 ? "\n" : "\r\n\n");
  text += "end without a line end";
  return text;
}

// The library's own file source is the reference: the parser depends on its exact positions.
TEST(BlockFileSourceTest, ReadsSeeksAndFindsLineEndsAsTheLibrarysFileSource) {
  TempDir dir;
  const auto path = (dir / "sample.txt").string();
  const std::string text = sample();
  std::ofstream(path, std::ios::binary) << text;
  BlockFileSource ours(path);
  FileInputSource theirs(path.c_str());
  const qpdf_offset_t size = static_cast<qpdf_offset_t>(text.size());

  std::vector<qpdf_offset_t> starts = {0,     5,     65530,     65533,    65535, 65536,    65537,
                                       65539, 65541, size - 30, size - 5, size,  size + 10};
  for (qpdf_offset_t start : starts) {
    SCOPED_TRACE(start);
    // Past the end the stdio stream's own state decides where the library's source stops.
    if (start <= size) {
      ours.seek(start, SEEK_SET);
      theirs.seek(start, SEEK_SET);
      EXPECT_EQ(ours.findAndSkipNextEOL(), theirs.findAndSkipNextEOL());
      EXPECT_EQ(ours.tell(), theirs.tell());
      EXPECT_EQ(ours.getLastOffset(), theirs.getLastOffset());
    }

    for (size_t length : {1u, 7u, 70000u}) {
      ours.seek(start, SEEK_SET);
      theirs.seek(start, SEEK_SET);
      std::string a(length, '\0'), b(length, '\0');
      a.resize(ours.read(a.data(), length));
      b.resize(theirs.read(b.data(), length));
      EXPECT_EQ(a, b);
      EXPECT_EQ(ours.tell(), theirs.tell());
      EXPECT_EQ(ours.getLastOffset(), theirs.getLastOffset());
    }
  }

  ours.seek(-4, SEEK_END);
  theirs.seek(-4, SEEK_END);
  EXPECT_EQ(ours.tell(), theirs.tell());
  ours.seek(-10, SEEK_CUR);
  theirs.seek(-10, SEEK_CUR);
  char a = 0, b = 0;
  ours.read(&a, 1);
  theirs.read(&b, 1);
  ours.unreadCh(a);
  theirs.unreadCh(b);
  EXPECT_EQ(ours.tell(), theirs.tell());
  ours.rewind();
  theirs.rewind();
  EXPECT_EQ(ours.readLine(100), theirs.readLine(100));
  EXPECT_THROW(ours.seek(-1, SEEK_SET), std::exception);
}

TEST(BlockFileSourceTest, AMissingFileIsAnError) {
  TempDir dir;
  EXPECT_THROW(BlockFileSource((dir / "missing.pdf").string()), std::exception);
}

}  // namespace
}  // namespace paperwren
