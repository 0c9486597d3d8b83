#pragma once

#include <qpdf/InputSource.hh>
#include <string>
#include <vector>

namespace paperwren {

// A file as the object library reads it, through a block of its own. The library's own file
// source seeks its stdio stream after every token, one system call each, and a parse of a long
// document makes hundreds of thousands of them; here a seek only moves a position.
class BlockFileSource : public InputSource {
 public:
  // Opens `path` for reading; a file that cannot be opened throws the system's error.
  explicit BlockFileSource(const std::string& path);
  ~BlockFileSource() override;
  BlockFileSource(const BlockFileSource&) = delete;
  BlockFileSource& operator=(const BlockFileSource&) = delete;

  qpdf_offset_t findAndSkipNextEOL() override;
  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return pos_; }
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override { pos_ = 0; }
  size_t read(char* buffer, size_t length) override;
  void unreadCh(char ch) override;

 private:
  // Reads the block that holds `pos_`; false at the end of the file.
  bool fill();

  std::string name_;
  int fd_ = -1;
  qpdf_offset_t size_ = 0;
  qpdf_offset_t pos_ = 0;
  std::vector<char> block_;
  qpdf_offset_t block_start_ = 0;
  size_t block_len_ = 0;
};

}  // namespace paperwren
