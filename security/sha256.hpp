#pragma once

#include <string>

namespace paperwren {

// SHA-256 of a file's content as 64 lower-case hexadecimal digits.
std::string sha256_file(const std::string& path);

}  // namespace paperwren
