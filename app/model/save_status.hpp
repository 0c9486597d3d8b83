#pragma once

#include <string>

namespace paperwren {

// The status line after a save of the file `name`. A file with other names (hard links) is
// replaced under this name only: the others still hold the previous content, which after a
// redaction is the content the user meant to remove, so the line says so.
std::string saved_status(const std::string& name, unsigned long other_links);

}  // namespace paperwren
