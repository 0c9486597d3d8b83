#pragma once

#include <memory>

namespace paperwren {

// Destroys `object` on a worker thread of the process, for objects that nothing uses any more and
// whose destruction takes long (the parsed objects of a document of thousands of pages), so the
// caller goes on at once. Objects still waiting at exit are destroyed before the process ends.
void release_in_background(std::shared_ptr<void> object);

}  // namespace paperwren
