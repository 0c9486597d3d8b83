#pragma once

#include <string>

namespace paperwren {

// What the program promises about the user's documents, as the window shows it.
std::string privacy_text();

}  // namespace paperwren
