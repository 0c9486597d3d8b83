#pragma once

#include "app/tools/tool_context.hpp"

namespace paperwren {

// Where the Signature tool's image comes from; each arms the tool once it has a new one.
// The drawing pad, waited for until it closes.
void draw_signature(ToolContext& context);
// An image file; one that cannot be read leaves the signature as it was.
void import_signature(ToolContext& context);

}  // namespace paperwren
