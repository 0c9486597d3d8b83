#include "app/app.hpp"

namespace paperwren {

void App::rebuild_properties(const std::optional<std::string>& requested) {
  if (!prop.valid()) return;
  for (auto& child : prop.children()) child.destroy();
  const std::optional<std::string> shown = requested && !requested->empty() ? requested : mode;
  (void)shown;  // the per-tool layouts are added with the tool settings; every mode shows the note
  prop.child("label", "note",
             {{"-text", "Choose a tool to see its options here."},
              {"-bg", "#121c24"},
              {"-fg", "#8f9ba4"},
              {"-wraplength", "270"},
              {"-justify", "left"}})
      .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", "16"}});
}

}  // namespace paperwren
