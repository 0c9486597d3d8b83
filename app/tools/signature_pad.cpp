/*
 * Builds the signature drawing dialog. A button-1 press on its canvas starts a stroke, motion
 * draws line segments and records points, and release ends the stroke. Points are stored in
 * density-independent pad units while the canvas draws in screen pixels. Use Signature renders the
 * points into result and closes the window; Clear empties the drawing, and Cancel and the
 * destructor close the window.
 */
#include "app/tools/signature_pad.hpp"

#include <cmath>
#include <string>
#include <utility>

#include "app/look.hpp"
#include "app/tools/dialog_grab.hpp"
#include "app/ui_scale.hpp"
#include "platform/tk/window_identity.hpp"

namespace paperwren {

SignaturePad::SignaturePad(const tk::Widget& m) : commands_(m.tk()) {
  // The counter gives each pad a distinct window name, so a new pad never collides with one not
  // yet destroyed.
  static int count = 0;
  tk::Interp& tk = m.tk();
  win = tk::program_toplevel(m, "signature_pad" + std::to_string(++count), {{"-bg", look::BG}});
  tk.call({"wm", "title", win.path(), "Draw Signature"});
  // Everything grows with the fonts on a denser screen, the drawing area too; the strokes are kept
  // in the pad's own units, so the signature comes out the same at every density.
  density_ = ui_scale(tk);
  // A dialog of the main window like the others: kept above it, and left by Escape, the close
  // box or Cancel without a signature.
  make_dialog(win, commands_, [this] { cancel(); });
  win.child("label", "heading",
            {{"-text", "Draw your signature"},
             {"-bg", look::BG},
             {"-fg", look::TEXT},
             {"-font", look::DIALOG_HEADING}})
      .pack({{"-anchor", "w"}, {"-padx", "18"}, {"-pady", "12"}});
  c = win.child("canvas", "c",
                {{"-width", std::to_string(scaled(tk, SIGNATURE_PAD_WIDTH))},
                 {"-height", std::to_string(scaled(tk, SIGNATURE_PAD_HEIGHT))},
                 {"-bg", look::SIGNATURE_PAPER},
                 {"-cursor", "pencil"},
                 {"-takefocus", "1"}});
  c.pack({{"-padx", "18"}});
  tk::Widget row = win.child("frame", "buttons", {{"-bg", look::BG}});
  row.pack({{"-fill", "x"}, {"-padx", "18"}, {"-pady", "10"}});
  // Each button calls a member through a pointer-to-member, wrapped in a command kept in commands_
  // that captures this.
  auto button = [&](const char* name, const char* text, const char* bg, const char* fg,
                    void (SignaturePad::*action)()) {
    return row.child(
        "button", name,
        {{"-text", text},
         {"-command", tk::command_script(commands_, [this, action] { (this->*action)(); })},
         {"-bg", bg},
         {"-fg", fg}});
  };
  button("clear", "Clear", look::PANEL, look::TEXT, &SignaturePad::clear).pack({{"-side", "left"}});
  button("cancel", "Cancel", look::PANEL, look::TEXT, &SignaturePad::cancel)
      .pack({{"-side", "left"}, {"-padx", "8 0"}});
  button("use", "Use Signature", look::ACCENT, look::ON_ACCENT, &SignaturePad::accept)
      .pack({{"-side", "right"}});
  c.bind(commands_, "<ButtonPress-1>", [this](const tk::Event& e) {
    down(e);
    return false;
  });
  c.bind(commands_, "<B1-Motion>", [this](const tk::Event& e) {
    move(e);
    return false;
  });
  // Release clears last, so motion without a fresh press draws nothing.
  c.bind(commands_, "<ButtonRelease-1>", [this](const tk::Event&) {
    last.reset();
    return false;
  });
  show_dialog(win, c, scaled(tk, 760), scaled(tk, 360));
}

SignaturePad::~SignaturePad() {
  try {
    if (win.exists()) win.destroy();
  } catch (const tk::TkError&) {
    // The interpreter is going away with the pad.
  }
}

std::pair<int, int> SignaturePad::pad_point(int x, int y) const {
  // Canvas pixels become pad pixels: at density 1.5, a press at (150, 75) is stored as (100, 50).
  return {static_cast<int>(std::lround(x / density_)), static_cast<int>(std::lround(y / density_))};
}

void SignaturePad::down(const tk::Event& e) {
  last = {e.x, e.y};
  // The none before each stroke's first point marks where one stroke ends, so separate strokes are
  // not joined.
  points.push_back(std::nullopt);
  points.push_back(pad_point(e.x, e.y));
}

void SignaturePad::move(const tk::Event& e) {
  if (!last) return;
  c.create_line(
      {static_cast<double>(last->first), static_cast<double>(last->second),
       static_cast<double>(e.x), static_cast<double>(e.y)},
      {{"-fill", look::SIGNATURE_INK}, {"-width", std::to_string(3 * density_)}, {"-smooth", "1"}});
  last = {e.x, e.y};
  points.push_back(pad_point(e.x, e.y));
}

void SignaturePad::clear() {
  // Both the canvas items and the recorded points are cleared, so the rendered image matches what
  // is seen.
  c.delete_items("all");
  points.clear();
}

void SignaturePad::cancel() {
  if (win.exists()) win.destroy();
}

void SignaturePad::accept() {
  auto image = render_signature(points);
  // When render_signature gives nothing, the pad stays open and result stays empty.
  if (!image) return;
  result = std::move(image);
  win.destroy();
}

}  // namespace paperwren
