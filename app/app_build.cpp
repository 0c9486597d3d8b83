#include <algorithm>
#include <set>

#include "app/app.hpp"
#include "app/look.hpp"
#include "app/model/defaults.hpp"
#include "app/model/view_math.hpp"
#include "app/toolbar_table.hpp"
#include "app/tools/tool.hpp"
#include "app/ui_scale.hpp"
#include "platform/tk/screen.hpp"

namespace paperwren {

void App::build() {
  const tk::Widget top = root();
  fit_to_work_area();
  // The window manager's frame is known once the window is shown, and a panel may come or go.
  // A moment later too, as the window manager may write the frame's size after it moved the window.
  auto refit = std::make_shared<tk::Timer>();
  top.bind(
      commands_, "<Configure>",
      [this, refit](const tk::Event& e) {
        if (e.widget != ".") return false;
        fit_to_work_area();
        *refit = tk_.after(300, [this] { fit_to_work_area(); });
        return false;
      },
      true);
  build_header(top);
  build_toolbar(top);
  // The status bar claims its strip before the expanding main area, so a short window squeezes
  // the page view rather than cutting off the bar.
  build_status_bar(top);
  build_main_area(top);
  install_bindings();
}

void App::fit_to_work_area() {
  const tk::ScreenArea area = tk::work_area(tk_);
  const tk::FrameExtents frame = tk::frame_extents(tk_, ".");
  const int room_w = std::max(1, area.width - frame.left - frame.right);
  const int room_h = std::max(1, area.height - frame.top - frame.bottom);
  // The least size that shows the whole layout, within that room.
  const std::string min_w = std::to_string(std::min(scaled(tk_, 1180), room_w));
  const std::string min_h = std::to_string(std::min(scaled(tk_, 720), room_h));
  if (tk_.call_list({"wm", "minsize", "."}) != std::vector<std::string>{min_w, min_h}) {
    tk_.call({"wm", "minsize", ".", min_w, min_h});
  }
  // The first size was chosen before the frame was known; a maximised window is the window
  // manager's to size.
  if (tk_.call({"winfo", "ismapped", "."}) != "1" ||
      tk_.call({"wm", "attributes", ".", "-zoomed"}) == "1") {
    return;
  }
  // Also where the window manager placed it: its bottom edge stays above the work area's.
  const int height = root().winfo("height");
  const int width = root().winfo("width");
  const int below = root().winfo("rooty") + height + frame.bottom - (area.y + area.height);
  const int fit_h = std::min(room_h, below > 0 ? height - below : height);
  if (fit_h < height) {
    tk_.call({"wm", "geometry", ".",
              std::to_string(width) + "x" + std::to_string(std::max(fit_h, std::stoi(min_h)))});
  }
}

void App::build_header(const tk::Widget& top) {
  const char* bg = look::HEADER_BG;
  tk::Widget header =
      top.child("frame", "header", {{"-bg", bg}, {"-height", std::to_string(scaled(tk_, 78))}});
  header.pack({{"-side", "top"}, {"-fill", "x"}});
  header.pack_propagate(false);
  logo_ = std::make_unique<BrandLogo>(header, "logo", program_dir_);
  logo_->frame.pack({{"-side", "left"}, {"-padx", "22 8"}, {"-pady", "3"}});
  header
      .child("label", "tagline",
             {{"-text", "Private PDF editing on your own desktop"},
              {"-bg", bg},
              {"-fg", look::HEADER_TEXT},
              {"-font", look::ui_font(11, "bold")}})
      .pack({{"-side", "left"}, {"-padx", "12"}});
  header
      .child("label", "slogan",
             {{"-text", "Sign, fill and redact with care"},
              {"-bg", bg},
              {"-fg", look::HEADER_BRAND},
              {"-font", look::script_font(14, "italic")}})
      .pack({{"-side", "right"}, {"-padx", "28"}});
}

void App::build_toolbar(const tk::Widget& top) {
  toolbar_ = top.child(
      "frame", "toolbar",
      {{"-bg", look::TOOLBAR_BG}, {"-height", std::to_string(scaled(tk_, TOOLBAR_ROW_HEIGHT))}});
  toolbar_.pack({{"-side", "top"}, {"-fill", "x"}});
  toolbar_.pack_propagate(false);
  int index = 0;
  for (const auto& entry : toolbar_entries()) {
    auto button = std::make_unique<ToolButton>(
        toolbar_, "b" + std::to_string(index++), entry.icon, entry.caption,
        [this, command = entry.command, tool = entry.tool != nullptr] {
          command(*this);
          // The properties panel follows the armed tool.
          if (tool) rebuild_properties();
        },
        entry.accent, entry.width);
    if (entry.tool) tool_buttons_[entry.tool->mode()] = button.get();
    buttons_.push_back(std::move(button));
  }
  layout_toolbar();
  toolbar_.bind(commands_, "<Configure>", [this](const tk::Event&) {
    layout_toolbar();
    return false;
  });
}

// Places the buttons in rows that fit the toolbar's width, and makes the toolbar as tall as its
// rows.
void App::layout_toolbar() {
  int width = toolbar_.winfo("width");
  // Before the window is mapped the toolbar reports 1 pixel; lay out for the requested window.
  if (width <= 1) width = root().winfo("reqwidth") > 1 ? root().winfo("reqwidth") : 1450;
  if (width == toolbar_laid_out_width_) return;
  toolbar_laid_out_width_ = width;
  std::vector<int> widths;
  for (const auto& entry : toolbar_entries()) widths.push_back(scaled(tk_, entry.width));
  int rows = 1;
  const int row_height = scaled(tk_, TOOLBAR_ROW_HEIGHT);
  const auto slots = toolbar_slots(widths, width, &rows, row_height);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->frame.place(
        {{"-x", std::to_string(slots[i].x)}, {"-y", std::to_string(slots[i].y)}});
  }
  toolbar_.configure({{"-height", std::to_string(rows * row_height)}});
}

void App::build_main_area(const tk::Widget& top) {
  tk::Widget main = top.child("frame", "main", {{"-bg", look::PAGE_AREA_BG}});
  main.pack({{"-side", "top"}, {"-fill", "both"}, {"-expand", "1"}});

  const char* strip_bg = look::SIDE_BG;
  tk::Widget strip = main.child("frame", "strip",
                                {{"-bg", strip_bg}, {"-width", std::to_string(scaled(tk_, 190))}});
  strip.pack({{"-side", "left"}, {"-fill", "y"}});
  strip.pack_propagate(false);
  strip
      .child("label", "heading",
             {{"-text", "Pages"},
              {"-bg", strip_bg},
              {"-fg", look::TEXT},
              {"-font", look::ui_font(13, "bold")}})
      .pack({{"-anchor", "w"}, {"-padx", "16"}, {"-pady", "14 8"}});
  tc_ = strip.child("canvas", "tc", {{"-bg", strip_bg}, {"-highlightthickness", "0"}});
  tc_.pack({{"-fill", "both"}, {"-expand", "1"}, {"-padx", "6"}});

  tk::Widget area = main.child("frame", "page", {{"-bg", look::PAGE_AREA_BG}});
  tk::Widget vbar = area.child("scrollbar", "vbar", {{"-orient", "vertical"}});
  tk::Widget hbar = area.child("scrollbar", "hbar", {{"-orient", "horizontal"}});
  c_ = area.child("canvas", "c", {{"-bg", look::PAGE_AREA_BG}, {"-highlightthickness", "0"}});
  vbar.configure({{"-command", tk_.quote({c_.path(), "yview"})}});
  hbar.configure({{"-command", tk_.quote({c_.path(), "xview"})}});
  c_.configure({{"-yscrollcommand", tk_.quote({vbar.path(), "set"})},
                {"-xscrollcommand", tk_.quote({hbar.path(), "set"})}});
  vbar.pack({{"-side", "right"}, {"-fill", "y"}});
  hbar.pack({{"-side", "bottom"}, {"-fill", "x"}});
  c_.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", "1"}});

  // The side panel is made after the page area, as the layout reads, but packed before it so
  // that the expanding page area takes only the width the two fixed columns leave.
  build_side_panel(main);
  area.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", "1"}});
}

void App::build_status_bar(const tk::Widget& top) {
  const char* bg = look::STATUS_BG;
  tk::Widget bar =
      top.child("frame", "statusbar", {{"-bg", bg}, {"-height", std::to_string(scaled(tk_, 34))}});
  bar.pack({{"-side", "bottom"}, {"-fill", "x"}});
  bar.pack_propagate(false);
  auto button = [&](const std::string& name, const std::string& text, std::function<void()> fn) {
    return bar.child(
        "button", name,
        look::flat_button(
            bg, look::TEXT,
            {{"-text", text}, {"-command", tk::command_script(commands_, std::move(fn))}}));
  };
  button("zoom_in", "+", [this] { zoom_in(); }).configure({{"-width", "3"}});
  zoom_label_ = bar.child("label", "zoom",
                          {{"-text", view::zoom_label(defaults::ZOOM)},
                           {"-width", "6"},
                           {"-bg", bg},
                           {"-fg", look::TEXT}});
  button("zoom_out", "\u2212", [this] { zoom_out(); }).configure({{"-width", "3"}});
  button("fit", "Fit", [this] { fit_page(); }).configure({{"-padx", "9"}});
  status_ = bar.child("label", "status",
                      {{"-text", "Paperwren   |   BY ORVIK LABS   |   Ready"},
                       {"-bg", bg},
                       {"-fg", look::STATUS_FG},
                       {"-anchor", "w"}});
  // From the right inwards, then the status text takes what is left.
  for (const char* name : {"zoom_in", "zoom", "zoom_out", "fit"}) {
    tk::Widget(&tk_, bar.path() + "." + name).pack({{"-side", "right"}});
  }
  status_.pack({{"-side", "left"}, {"-fill", "x"}, {"-expand", "1"}, {"-padx", "12"}});
}

void App::install_bindings() {
  c_.bind(commands_, "<ButtonPress-1>", [this](const tk::Event& e) {
    press(e);
    return false;
  });
  c_.bind(commands_, "<B1-Motion>", [this](const tk::Event& e) {
    drag(e);
    return false;
  });
  c_.bind(commands_, "<ButtonRelease-1>", [this](const tk::Event& e) {
    release(e);
    return false;
  });
  c_.bind(commands_, "<Double-Button-1>", [this](const tk::Event& e) {
    edit_text_at(e);
    return false;
  });
  c_.bind(commands_, "<Control-MouseWheel>", [this](const tk::Event& e) { return ctrl_wheel(e); });
  // X11 reports the wheel as buttons 4 and 5; with Control they zoom just like the wheel event.
  c_.bind(commands_, "<Control-Button-4>", [this](const tk::Event& e) {
    tk::Event up = e;
    up.delta = view::WHEEL_UNIT;
    return ctrl_wheel(up);
  });
  c_.bind(commands_, "<Control-Button-5>", [this](const tk::Event& e) {
    tk::Event down = e;
    down.delta = -view::WHEEL_UNIT;
    return ctrl_wheel(down);
  });
  tc_.bind(commands_, "<Button-1>", [this](const tk::Event& e) {
    thumb_click(e);
    return false;
  });
  // Undo and Redo by key belong to the main window's own tag, which no dialog's widgets carry;
  // the upper-case keysyms are what arrives with Caps Lock on.
  for (const char* key : {"<Control-z>", "<Control-Z>"}) {
    root().bind(commands_, key, [this](const tk::Event& e) { return history_key(e, true); });
  }
  // With Shift, Z is Redo as elsewhere on the desktop: without these, Tk would take the
  // upper-case keysym for the Undo above (Caps Lock with Shift gives the lower-case one).
  for (const char* key : {"<Control-y>", "<Control-Y>", "<Control-Shift-Z>", "<Control-Shift-z>"}) {
    root().bind(commands_, key, [this](const tk::Event& e) { return history_key(e, false); });
  }
  for (const char* wheel : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) {
    tk::bind_all(
        commands_, wheel, [this](const tk::Event& e) { return global_wheel(e); }, true);
  }
  tk::keep_focus_in_dialogs(commands_);
}

}  // namespace paperwren

namespace paperwren {

bool App::history_key(const tk::Event& e, bool undoing) {
  // A dialog or question holds the grab: the document stays as the user sees it behind it.
  if (!tk_.call({"grab", "current"}).empty()) return false;
  // In a text field these keys are the field's own.
  static const std::set<std::string> TEXT_CLASSES = {"Entry",  "Spinbox",  "Text",
                                                     "TEntry", "TSpinbox", "TCombobox"};
  if (!e.widget.empty() && tk_.call({"winfo", "exists", e.widget}) == "1" &&
      TEXT_CLASSES.count(tk_.call({"winfo", "class", e.widget}))) {
    return false;
  }
  if (undoing) {
    undo();
  } else {
    redo();
  }
  return false;
}

}  // namespace paperwren
