// Arming a tool, page coordinates, and the press / drag / release gestures with their previews.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "app/app.hpp"
#include "app/theme.hpp"
#include "app/tools/ink.hpp"
#include "app/tools/pen_color.hpp"
#include "app/tools/signature_geometry.hpp"
#include "app/tools/signature_ghost.hpp"

namespace paperwren {

namespace {

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

const char* cursor_for(const std::string& m) {
  if (m == "textbox" || m == "highlight" || m == "redactmark") return "crosshair";
  if (m == "draw") return "pencil";
  return "arrow";
}

std::string tool_title_for(const std::string& m) {
  std::string t = m == "redactmark" ? "Redact" : m == "textbox" ? "Text Box" : m;
  bool word_start = true;
  for (char& ch : t) {
    const auto u = static_cast<unsigned char>(ch);
    ch = static_cast<char>(word_start ? std::toupper(u) : std::tolower(u));
    word_start = !std::isalpha(u);
  }
  return t;
}

bool is_gesture_mode(const std::optional<std::string>& m) {
  static const char* const kModes[] = {"draw",    "highlight", "redactmark",
                                       "textbox", "signature", "check"};
  return m &&
         std::any_of(std::begin(kModes), std::end(kModes), [&](const char* k) { return *m == k; });
}

}  // namespace

std::optional<PagePoint> App::pt(const tk::Event& e) {
  const double cx = std::stod(c.call({"canvasx", std::to_string(e.x)}));
  const double cy = std::stod(c.call({"canvasy", std::to_string(e.y)}));
  // The page image may be drawn smaller than `zoom` asks (pixel budget): use the scale drawn.
  const double x = (cx - margin) / render_scale();
  const double y = (cy - margin) / render_scale();
  if (x >= 0 && y >= 0) return PagePoint{x, y};
  return std::nullopt;
}

std::pair<double, double> App::canvas_xy(const PagePoint& p) const {
  return {margin + p.x * render_scale(), margin + p.y * render_scale()};
}

void App::arm(const std::string& m) {
  if (!work || work->empty()) return;
  mode = m;
  for (auto& [key, button] : tool_buttons) button->selected(key == m);
  c.configure({{"-cursor", cursor_for(m)}});
  const std::string title = tool_title_for(m);
  tool_title.configure({{"-text", title}});
  clear_preview();
  status.configure({{"-text", title + " active \u2014 click or drag on the PDF"}});
}

void App::clear_preview() {
  for (const auto& id : preview_ids) {
    try {
      c.call({"delete", id});
    } catch (const tk::TkError&) {
      // Already gone with a render; the rest still go.
    }
  }
  preview_ids.clear();
}

std::string App::draw_redaction_mark(const PageRect& r) {
  const auto [x1, y1] = canvas_xy({r.x1, r.y1});
  const auto [x2, y2] = canvas_xy({r.x2, r.y2});
  return c.call({"create", "rectangle", num(x1), num(y1), num(x2), num(y2), "-outline", ACCENT,
                 "-width", "3", "-fill", "#441116", "-stipple", "gray25", "-tags",
                 "pending_redaction"});
}

// Every pending mark of the page stays visible, so the user always sees what Apply Redactions
// will destroy.
void App::draw_pending_redactions() {
  for (const auto& r : redactions.for_page(page)) draw_redaction_mark(r);
}

void App::draw_check_preview(double x, double y) {
  const std::string box = c.call({"create", "rectangle", num(x - 12), num(y - 12), num(x + 12),
                                  num(y + 12), "-outline", ACCENT, "-width", "2"});
  const std::string tick =
      c.call({"create", "line", num(x - 7), num(y), num(x - 1), num(y + 7), num(x + 9), num(y - 8),
              "-fill", ACCENT, "-width", "3", "-smooth", "1"});
  preview_ids = {box, tick};
}

void App::draw_signature_ghost(double width, double x, double y) {
  const RasterImage& ghost = ghost_.image(*signature, width, render_scale());
  if (sig_preview_photo) {
    sig_preview_photo->put(ghost);
  } else {
    sig_preview_photo = std::make_unique<tk::Photo>(tk_, ghost);
  }
  preview_ids = {c.call({"create", "image", num(x), num(y), "-anchor", "center", "-image",
                         sig_preview_photo->name()})};
}

void App::press(const tk::Event& e) {
  if ((!mode || *mode == "select") && edit_form_field_at(e)) return;
  if (!mode) return;
  const auto p = pt(e);
  if (!p) {
    // Off the page: the drag and release that follow belong to no gesture.
    gesture_ = false;
    return;
  }
  clear_preview();
  start = *p;
  stroke = {*p};
  gesture_ = true;
  if (*mode == "check") {
    const auto [x, y] = canvas_xy(*p);
    draw_check_preview(x, y);
  } else if (*mode == "signature" && signature) {
    const auto [x, y] = canvas_xy(*p);
    const double s = render_scale();
    preview_ids = {c.call({"create", "rectangle", num(x), num(y), num(x + 180 * s), num(y + 70 * s),
                           "-outline", ACCENT, "-width", "2", "-dash", "5 3"})};
  } else if (*mode == "select") {
    status.configure(
        {{"-text", "Selection/move editing is reserved for the next object-editing pass."}});
  }
}

void App::drag(const tk::Event& e) {
  if (!is_gesture_mode(mode) || !gesture_ || !start) return;
  const auto p = pt(e);
  if (!p) return;
  if (*mode == "draw") {
    stroke.push_back(*p);
    clear_preview();
    std::vector<std::string> words{"create", "line"};
    for (const auto& q : _smooth_points(stroke)) {
      const auto [x, y] = canvas_xy(q);
      words.push_back(num(x));
      words.push_back(num(y));
    }
    if (words.size() < 6) return;
    const double width = std::max(1.0, pen_width() * render_scale());
    words.insert(words.end(), {"-fill", pen_color, "-width", num(width), "-smooth", "1",
                               "-splinesteps", "24", "-capstyle", "round", "-joinstyle", "round"});
    preview_ids = {c.call(words)};
    return;
  }
  clear_preview();
  const auto [x1, y1] = canvas_xy(*start);
  const auto [x2, y2] = canvas_xy(*p);
  const std::vector<std::string> corners{num(x1), num(y1), num(x2), num(y2)};
  auto rectangle = [&](std::vector<std::string> style) {
    std::vector<std::string> words{"create", "rectangle"};
    words.insert(words.end(), corners.begin(), corners.end());
    words.insert(words.end(), style.begin(), style.end());
    preview_ids = {c.call(words)};
  };
  if (*mode == "highlight") {
    rectangle({"-fill", "#ffe000", "-outline", "#ffe000", "-stipple", "gray50"});
  } else if (*mode == "redactmark") {
    rectangle({"-fill", "#5b1117", "-outline", ACCENT, "-width", "3", "-stipple", "gray25"});
  } else if (*mode == "textbox") {
    rectangle({"-outline", "#2f8cff", "-width", "2", "-dash", "5 3"});
  } else if (*mode == "signature" && signature) {
    draw_signature_ghost(signature_ghost_width(start->x, p->x), x2, y2);
  } else if (*mode == "check") {
    draw_check_preview(x2, y2);
  }
}

void App::release(const tk::Event& e) {
  if (!is_gesture_mode(mode) || !gesture_ || !start) return;
  // The gesture ends here: the release that follows the second press of a double-click (which
  // goes to the double-click handler, not to press) must not commit the same gesture again.
  gesture_ = false;
  const auto p = pt(e);
  if (!p) return;
  if (*mode == "textbox") {
    const double x1 = start->x, y1 = start->y, x2 = p->x, y2 = p->y;
    clear_preview();
    if (std::abs(x2 - x1) < 8 || std::abs(y2 - y1) < 8) {
      status.configure({{"-text", "Text Box: drag a larger rectangle."}});
      return;
    }
    open_text_editor(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
    mode.reset();
    return;
  }
  if (*mode != "redactmark" && !confirm_edit()) {
    clear_preview();
    return;
  }
  commit_gesture(*p);
  clear_preview();
  render();
  // The edited page's thumbnail follows the edit (a mark changes nothing in the file).
  if (*mode != "redactmark") render_thumb(page);
  if (*mode == "redactmark") {
    // The mark just recorded is also the live preview, removed by the next press or arming;
    // the render above keeps every pending mark of the page drawn.
    preview_ids = {draw_redaction_mark({start->x, start->y, p->x, p->y})};
  }
}

// Writes the gesture into the work copy, or records it; throws when the engine fails.
void App::commit_gesture(const PagePoint& p) {
  if (*mode == "draw") {
    session_.apply("Drawing", [&] {
      backend.add_stroke(page, _smooth_points(stroke), pen_width(), rgb_from_hex(pen_color));
    });
  } else if (*mode == "highlight") {
    session_.apply("Highlight",
                   [&] { backend.add_rect(page, start->x, start->y, p.x, p.y, "highlight"); });
  } else if (*mode == "signature") {
    session_.apply("Signature", [&] {
      const RasterImage& image = signature.value();
      const double ratio = static_cast<double>(image.height()) / std::max(1, image.width());
      const SignaturePlacement at = signature_placement(start->x, p.x, p.y, ratio);
      backend.add_image(page, at.x, at.y_top, image, at.width);
    });
  } else if (*mode == "check") {
    session_.apply("Checkbox", [&] { backend.add_check(page, p.x, p.y); });
  } else if (*mode == "redactmark") {
    // A pending mark changes no file, but it is unsaved work all the same.
    redactions.add(page, {start->x, start->y, p.x, p.y});
    dirty = true;
    status.configure({{"-text", "Redaction marked on page " + std::to_string(page + 1) +
                                    ". Apply Redactions permanently removes it."}});
  }
}

}  // namespace paperwren
