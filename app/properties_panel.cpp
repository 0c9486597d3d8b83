#include "app/app.hpp"
#include "app/hex_color.hpp"
#include "app/theme.hpp"

namespace paperwren {

namespace {

constexpr const char* PANEL_BG = "#121c24";
constexpr const char* NOTE_FG = "#8f9ba4";
constexpr const char* BUTTON_BG = "#202b35";

// What a spin box accepts while typing: nothing, or up to three digits whose number does not
// pass the maximum. A number below the minimum can still grow into a valid one; reading takes
// the default for it.
constexpr const char* SETTING_CHECK =
    "proc ::paperwren_setting_ok {typed max} {"
    " expr {[regexp {^[0-9]{0,3}$} $typed] && ($typed eq {} || [scan $typed %d] <= $max)} }";

}  // namespace

void App::rebuild_properties(const std::optional<std::string>& requested) {
  if (!prop.valid()) return;
  for (auto& child : prop.children()) child.destroy();
  const std::string shown = requested && !requested->empty() ? *requested : mode.value_or("");

  auto label = [&](const std::string& txt, int row) {
    prop.child("label", "caption" + std::to_string(row),
               {{"-text", txt}, {"-bg", PANEL_BG}, {"-fg", "#cbd4da"}, {"-font", "{Segoe UI} 9"}})
        .grid({{"-row", std::to_string(row)},
               {"-column", "0"},
               {"-sticky", "w"},
               {"-padx", "12"},
               {"-pady", "9"}});
  };
  auto spinbox = [&](const std::string& name, int from, int to, const TkVar& var, int row) {
    tk_.call({"eval", SETTING_CHECK});
    prop.child("spinbox", name,
               {{"-from", std::to_string(from)},
                {"-to", std::to_string(to)},
                {"-textvariable", var.name()},
                {"-width", "8"},
                {"-validate", "key"},
                {"-validatecommand", "::paperwren_setting_ok %P " + std::to_string(to)}})
        .grid({{"-row", std::to_string(row)}, {"-column", "1"}, {"-padx", "8"}});
  };
  auto color_button = [&](std::function<void()> command, int row) {
    prop.child("button", "color",
               {{"-text", "Choose Color"},
                {"-command", tk::command_script(commands_, std::move(command))},
                {"-bg", BUTTON_BG},
                {"-fg", TEXT},
                {"-bd", "0"}})
        .grid({{"-row", std::to_string(row)}, {"-column", "1"}, {"-sticky", "ew"}, {"-padx", "8"}});
  };
  auto grid_note = [&](const std::string& text, int row, bool wrap) {
    tk::Options options{{"-text", text}, {"-bg", PANEL_BG}, {"-fg", NOTE_FG}};
    if (wrap) options.insert(options.end(), {{"-wraplength", "270"}, {"-justify", "left"}});
    prop.child("label", "note", options)
        .grid({{"-row", std::to_string(row)},
               {"-column", "0"},
               {"-columnspan", "2"},
               {"-sticky", "w"},
               {"-padx", "12"},
               {"-pady", "12"}});
  };
  auto heading = [&](const std::string& text, const char* pady) {
    prop.child(
            "label", "heading",
            {{"-text", text}, {"-bg", PANEL_BG}, {"-fg", ACCENT}, {"-font", "{Segoe UI} 10 bold"}})
        .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", pady}});
  };
  auto stacked_button = [&](const std::string& name, const std::string& text,
                            std::function<void()> command, const char* pady) {
    prop.child("button", name,
               {{"-text", text},
                {"-command", tk::command_script(commands_, std::move(command))},
                {"-bg", BUTTON_BG},
                {"-fg", TEXT},
                {"-bd", "0"},
                {"-pady", "8"}})
        .pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", pady}});
  };

  if (shown == "textbox") {
    label("Font", 0);
    // The menu works on the window's one family variable, so a family chosen earlier is what the
    // new menu shows.
    tk_.call({"tk_optionMenu", prop.path() + ".font", font_family.name(), "Helvetica",
              "Times-Roman", "Courier"});
    tk::Widget font(&tk_, prop.path() + ".font");
    font.configure({{"-bg", BUTTON_BG}, {"-fg", TEXT}, {"-bd", "0"}, {"-highlightthickness", "0"}});
    font.grid({{"-row", "0"}, {"-column", "1"}, {"-sticky", "ew"}, {"-padx", "8"}});
    label("Size", 1);
    spinbox("size", FONT_SIZE_MIN, FONT_SIZE_MAX, font_size, 1);
    label("Text Color", 2);
    color_button([this] { choose_text_color(); }, 2);
    grid_note("Drag a text box on the page, then type.", 3, true);
  } else if (shown == "draw") {
    label("Pen Width", 0);
    spinbox("width", PEN_WIDTH_MIN, PEN_WIDTH_MAX, stroke_width, 0);
    label("Ink Color", 1);
    color_button([this] { choose_pen_color(); }, 1);
    grid_note("Ink appears live while you draw.", 2, false);
  } else if (shown == "highlight") {
    label("Highlight", 0);
    prop.child("label", "swatch",
               {{"-text", "Yellow \u2022 translucent"}, {"-bg", PANEL_BG}, {"-fg", "#f2d45c"}})
        .grid({{"-row", "0"}, {"-column", "1"}, {"-sticky", "w"}, {"-padx", "8"}});
    grid_note("Drag across the area to highlight.", 1, false);
  } else if (shown == "redactmark") {
    heading("SECURE REDACTION", "12 5");
    prop.child("label", "note",
               {{"-text",
                 "Drag over sensitive content. The red preview is only a mark until Apply "
                 "Redactions is used."},
                {"-bg", PANEL_BG},
                {"-fg", "#cbd4da"},
                {"-wraplength", "275"},
                {"-justify", "left"}})
        .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", "0 10"}});
    prop.child("button", "apply",
               {{"-text", "APPLY REDACTIONS"},
                {"-command", tk::command_script(commands_, [this] { apply_redactions(); })},
                {"-bg", ACCENT},
                {"-fg", "white"},
                {"-bd", "0"},
                {"-pady", "9"},
                {"-font", "{Segoe UI} 9 bold"}})
        .pack({{"-fill", "x"}, {"-padx", "12"}, {"-pady", "0 12"}});
  } else if (shown == "signature") {
    heading("SIGNATURE", "12 6");
    stacked_button(
        "draw", "Draw Signature", [this] { make_sig(); }, "4");
    stacked_button(
        "import", "Import Signature", [this] { import_sig(); }, "4 12");
  } else {
    prop.child("label", "note",
               {{"-text", "Choose a tool to see its options here."},
                {"-bg", PANEL_BG},
                {"-fg", NOTE_FG},
                {"-wraplength", "270"},
                {"-justify", "left"}})
        .pack({{"-anchor", "w"}, {"-padx", "12"}, {"-pady", "16"}});
  }
}

void App::choose_pen_color() {
  const auto chosen = dialogs_->choose_color(pen_color, "Choose Pen Color");
  if (!chosen) return;
  if (const auto color = parse_hex_color(*chosen)) pen_color = to_hex_color(*color);
}

void App::choose_text_color() {
  const auto chosen = dialogs_->choose_color(to_hex_color(text_color), "Choose Text Color");
  if (!chosen) return;
  if (const auto color = parse_hex_color(*chosen)) text_color = *color;
}

}  // namespace paperwren
