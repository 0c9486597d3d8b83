/*
 * Builds the status line after a save and words the hard-link warning by the count: nothing for 0,
 * a singular sentence for 1, and the number otherwise, so 3 gives "3 other names".
 */
#include "app/model/save_status.hpp"

namespace paperwren {

std::string saved_status(const std::string& name, unsigned long other_links) {
  const std::string saved = "Saved " + name;
  if (other_links == 0) return saved;
  if (other_links == 1) {
    return saved +
           " under this name only; another name (hard link) of the file still holds the "
           "previous version.";
  }
  return saved + " under this name only; " + std::to_string(other_links) +
         " other names (hard links) of the file still hold the previous version.";
}

}  // namespace paperwren
