#pragma once

#include <string>

namespace paperwren::testing {

// Sends a window the close request that a window manager sends for its close box.
bool request_close(const std::string& window_id);

}  // namespace paperwren::testing
