/*
 * Hashes a file's bytes with SHA-256 through qpdf's crypto provider, reading it in 1 MiB blocks,
 * and returns the digest as hex text.
 */
#include "security/sha256.hpp"

#include <cerrno>
#include <fstream>
#include <qpdf/QPDFCryptoProvider.hh>
#include <vector>

#include "platform/files.hpp"

namespace paperwren {

std::string sha256_file(const std::string& path) {
  constexpr size_t BLOCK = 1048576;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileError("Cannot open", path, errno);
  auto sha = QPDFCryptoProvider::getImpl();
  sha->SHA2_init(256);
  std::vector<char> block(BLOCK);
  // A short last block fails the read, but gcount still counts its bytes, so that tail is hashed;
  // an empty file gets no update at all.
  while (in.read(block.data(), BLOCK) || in.gcount() > 0) {
    sha->SHA2_update(reinterpret_cast<const unsigned char*>(block.data()),
                     static_cast<size_t>(in.gcount()));
  }
  sha->SHA2_finalize();
  const std::string digest = sha->SHA2_digest();
  return to_hex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

}  // namespace paperwren
