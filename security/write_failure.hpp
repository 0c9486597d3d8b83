#pragma once

#include <exception>
#include <string>

namespace paperwren {

// The sentence for the user when writing `what` (e.g. "the protected copy") failed with `error`.
// The library's and the file system's own texts name temporary files the user never chose: they
// go to standard error only.
std::string write_failure(const std::exception& error, const std::string& what);

}  // namespace paperwren
