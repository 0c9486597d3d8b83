#pragma once

#include <exception>
#include <optional>
#include <string>

namespace paperwren {

// What a save into `target` that failed with `error` tells the user, where the system's own words
// would mislead: a folder the user may not write to or that cannot hold files, a read-only, full
// or failing disk, a name the disk refuses. None for any other failure, whose own text stands.
std::optional<std::string> save_failure_sentence(const std::exception& error,
                                                 const std::string& target);

}  // namespace paperwren
