// Text boxes: the "Add Text" dialog that places one, and the edit dialog that replaces its text.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>

#include "app/app.hpp"
#include "app/theme.hpp"
#include "app/tools/dialog_grab.hpp"
#include "platform/text_layout.hpp"

namespace paperwren {

namespace {

bool is_blank(const std::string& text) {
  for (char ch : text) {
    if (!std::isspace(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

// The font size as typed. Any positive number is taken, also outside the spin box's range; a
// size of zero or less would place invisible or mirrored text.
double parse_font_size(const std::string& typed) {
  size_t used = 0;
  double size = 0;
  try {
    size = std::stod(typed, &used);
  } catch (const std::exception&) {
    throw std::invalid_argument("The font size \"" + typed + "\" is not a number.");
  }
  while (used < typed.size() && std::isspace(static_cast<unsigned char>(typed[used]))) ++used;
  if (used != typed.size() || !std::isfinite(size)) {
    throw std::invalid_argument("The font size \"" + typed + "\" is not a number.");
  }
  if (size <= 0) throw std::invalid_argument("The font size must be greater than 0.");
  return size;
}

std::string whole_points(double v) {
  return std::to_string(static_cast<long long>(std::nearbyint(v)));
}

// The text of a Text widget without the newline the widget always keeps last.
std::string body_text(const tk::Widget& body) { return body.call({"get", "1.0", "end-1c"}); }

bool same_text_box(const std::vector<TextObject>& records, size_t index, const TextObject& r) {
  if (index >= records.size()) return false;
  const TextObject& o = records[index];
  return o.page == r.page && o.x == r.x && o.y == r.y && o.w == r.w && o.h == r.h &&
         o.size == r.size;
}

constexpr const char* TEXT_DOES_NOT_FIT =
    "The text does not fit the box: make the box larger or the font smaller.";

// Names the characters the standard fonts cannot show and asks whether to write them as "?".
// True when there are none or the user goes on; the reason to stay is shown in `message`.
bool accept_unwritable(tk::Dialogs& dialogs, const std::string& title, const std::string& text,
                       const tk::Widget& message) {
  const std::vector<std::string> missing = unwritable_characters(text);
  if (missing.empty()) return true;
  std::string listed;
  for (const auto& ch : missing) listed += (listed.empty() ? "" : " ") + ch;
  const std::string sentence =
      "These characters cannot be written in the standard fonts: " + listed;
  if (dialogs.ask_yes_no(title, sentence + "\n\nWrite each of them as \"?\" and go on?"))
    return true;
  message.configure({{"-text", sentence}});
  return false;
}

// A line under the text that says why the dialog stayed open.
tk::Widget message_label(const tk::Widget& win) {
  tk::Widget message = win.child(
      "label", "message",
      {{"-text", ""}, {"-bg", BG}, {"-fg", ACCENT}, {"-wraplength", "440"}, {"-justify", "left"}});
  message.pack({{"-anchor", "w"}, {"-padx", "14"}, {"-pady", "6 0"}});
  return message;
}

tk::Widget dialog_window(const tk::Widget& root, const std::string& name,
                         const std::string& title) {
  static int count = 0;
  tk::Widget win = root.child("toplevel", name + std::to_string(++count), {{"-bg", BG}});
  root.tk().call({"wm", "title", win.path(), title});
  return win;
}

void close_window(const tk::Widget& win) {
  if (win.exists()) win.destroy();
}

// Escape and the close box leave the dialog without a change.
void close_without_change(const tk::Widget& win, tk::CommandSet& commands) {
  make_dialog(win, commands, [win] { close_window(win); });
}

// "Cancel": closes the dialog, changing nothing. It stands right of the dialog's own button, which
// keeps its place in the middle.
void cancel_button(const tk::Widget& win, const tk::Widget& beside, tk::CommandSet& commands) {
  win.child("button", "cancel",
            {{"-text", "Cancel"},
             {"-command", tk::command_script(commands, [win] { close_window(win); })},
             {"-bg", PANEL},
             {"-fg", TEXT},
             {"-bd", "0"},
             {"-padx", "18"},
             {"-pady", "9"}})
      .place({{"-in", beside.path()},
              {"-relx", "1"},
              {"-x", "12"},
              {"-rely", "0"},
              {"-relheight", "1"}});
}

}  // namespace

void App::open_text_editor(double x, double y, std::optional<double> width,
                           std::optional<double> height) {
  if (width && *width == 0) width.reset();
  if (height && *height == 0) height.reset();
  tk::Widget win = dialog_window(root(), "add_text", "Add Text");
  tk::CommandSet& commands = dialog_commands(win);
  close_without_change(win, commands);
  win.child("label", "heading",
            {{"-text", "Add Text"}, {"-bg", BG}, {"-fg", TEXT}, {"-font", "{Segoe UI} 16 bold"}})
      .pack({{"-anchor", "w"}, {"-padx", "14"}, {"-pady", "14 3"}});
  const std::string hint = width ? "Type text for this " + whole_points(*width) + " \u00d7 " +
                                       whole_points(height.value_or(0)) + " pt text box."
                                 : "Type the text to place at the clicked location.";
  win.child("label", "hint", {{"-text", hint}, {"-bg", BG}, {"-fg", "#aeb7c2"}})
      .pack({{"-anchor", "w"}, {"-padx", "14"}});
  tk::Widget body = win.child(
      "text", "body",
      {{"-width", "54"}, {"-height", "8"}, {"-font", "{Segoe UI} 11"}, {"-wrap", "word"}});
  body.pack({{"-fill", "both"}, {"-expand", "1"}, {"-padx", "14"}, {"-pady", "10"}});
  tab_moves_on(body, commands);
  tk::Widget options = win.child("frame", "options", {{"-bg", BG}});
  options.pack({{"-fill", "x"}, {"-padx", "14"}});
  options.child("label", "size_label", {{"-text", "Font size"}, {"-bg", BG}, {"-fg", TEXT}})
      .pack({{"-side", "left"}});
  const std::string size_var = "::paperwren_text_size_" + win.path().substr(1);
  tk_.set_var(size_var, std::to_string(settings_->text_size()));
  options
      .child("spinbox", "size",
             {{"-from", "6"}, {"-to", "72"}, {"-width", "5"}, {"-textvariable", size_var}})
      .pack({{"-side", "left"}, {"-padx", "8"}});

  const tk::Widget message = message_label(win);

  auto apply = [this, x, y, width, height, body, win, size_var, message] {
    const std::string text = body_text(body);
    if (is_blank(text)) return;
    try {
      const double fs = parse_font_size(tk_.get_var(size_var));
      std::optional<int> max_chars;
      if (width) max_chars = chars_per_line(*width, fs);
      const std::vector<std::string> lines = layout_text_lines(text, max_chars);
      // Nothing typed is dropped: a text that does not fit keeps the dialog open with it.
      if (height && !lines_fit_height(lines.size(), fs, *height)) {
        message.configure({{"-text", TEXT_DOES_NOT_FIT}});
        return;
      }
      if (!accept_unwritable(*dialogs_, "Add Text", text, message)) return;
      const std::string family = settings_->font_family();
      // All lines go in one rewrite, so a failure leaves the work copy as it was; they are
      // laid out (and the font checked) before the snapshot.
      PageMarks marks;
      double yy = y;
      int placed = 0;
      for (const auto& line : lines) {
        if (height && yy - y + fs > *height) break;
        marks.text(x, yy, line, fs, family, settings_->text_color());
        ++placed;
        yy += fs * LINE_PITCH;
      }
      TextObject record;
      record.page = page();
      record.x = x;
      record.y = y;
      record.w =
          width ? *width
                : std::max(80.0, static_cast<double>(char_count(text)) * fs * GLYPH_WIDTH_FACTOR);
      record.h = height ? *height : std::max(fs * 1.5, placed * fs * LINE_PITCH);
      record.text = text;
      record.size = fs;
      record.font_family = family;
      record.color = settings_->text_color();
      if (!confirm_edit()) return;
      session_.apply("Text", [&] {
        if (!marks.empty()) backend.add_marks(page(), marks);
        text_objects.push_back(record);
      });
      render();
      render_thumb(page());
      win.destroy();
      status_.configure(
          {{"-text", "Text added. Double-click Paperwren text to edit its contents."}});
    } catch (const std::exception& e) {
      dialogs_->show_error("Add Text Failed", e.what());
    }
  };
  const tk::Widget add = win.child("button", "add",
                                   {{"-text", "Add Text"},
                                    {"-command", tk::command_script(commands, apply)},
                                    {"-bg", ACCENT},
                                    {"-fg", "white"},
                                    {"-bd", "0"},
                                    {"-padx", "22"},
                                    {"-pady", "9"}});
  add.pack({{"-pady", "5 14"}});
  cancel_button(win, add, commands);
  show_dialog(win, body);
}

void App::edit_text_at(const tk::Event& e) {
  if (!work || work->empty()) return;
  const auto p = pt(e);
  if (!p) return;
  std::optional<size_t> hit;
  for (size_t i = 0; i < text_objects.size(); ++i) {
    const TextObject& o = text_objects[i];
    if (o.page == page() && o.x - TEXT_HIT_MARGIN <= p->x && p->x <= o.x + o.w + TEXT_HIT_MARGIN &&
        o.y - o.size <= p->y && p->y <= o.y + o.h + TEXT_HIT_MARGIN) {
      hit = i;  // the last hit is the box added most recently
    }
  }
  if (!hit) {
    status_.configure(
        {{"-text", "Only text added during this Paperwren session can currently be edited."}});
    return;
  }
  const size_t index = *hit;

  tk::Widget win = dialog_window(root(), "edit_text", "Edit Paperwren Text");
  tk::CommandSet& commands = dialog_commands(win);
  close_without_change(win, commands);
  win.child("label", "heading",
            {{"-text", "Edit Text"}, {"-bg", BG}, {"-fg", TEXT}, {"-font", "{Segoe UI} 16 bold"}})
      .pack({{"-anchor", "w"}, {"-padx", "16"}, {"-pady", "14 5"}});
  tk::Widget body = win.child(
      "text", "body",
      {{"-width", "52"}, {"-height", "7"}, {"-font", "{Segoe UI} 11"}, {"-wrap", "word"}});
  body.pack({{"-padx", "16"}, {"-pady", "8"}});
  body.call({"insert", "1.0", text_objects[index].text});
  tab_moves_on(body, commands);
  win.child("label", "note",
            {{"-text",
              "Note: PDF text is permanent once written. Editing creates a corrected overlay; use "
              "Undo before saving if needed."},
             {"-bg", BG},
             {"-fg", "#8f9ba4"},
             {"-wraplength", "470"},
             {"-justify", "left"}})
      .pack({{"-anchor", "w"}, {"-padx", "16"}, {"-pady", "5"}});

  const tk::Widget message = message_label(win);

  // Not guarded: an error ends the action with the dialog open and goes to the toolkit's report.
  auto apply = [this, index, opened = text_objects[index], body, win, message] {
    const std::string text = body_text(body);
    // An Undo or Redo while the dialog was open may have taken the record away or moved it.
    if (!same_text_box(text_objects, index, opened)) {
      win.destroy();
      return;
    }
    if (!confirm_edit()) return;
    TextObject& obj = text_objects.at(index);
    // The new text must fit the box the cover hides, or part of it would be lost.
    const std::vector<std::string> lines = split_lines(text);
    bool fits = lines_fit_height(lines.size(), obj.size, obj.h);
    for (const auto& line : lines) {
      // Measured as the box's own width was estimated (a box placed by a click is exactly as
      // wide as its text), with room for rounding.
      const double width = static_cast<double>(char_count(line)) * obj.size * GLYPH_WIDTH_FACTOR;
      if (width > obj.w + 1e-6 * std::max(1.0, obj.w)) fits = false;
    }
    if (!fits) {
      message.configure({{"-text", TEXT_DOES_NOT_FIT}});
      return;
    }
    if (!accept_unwritable(*dialogs_, "Edit Text", text, message)) return;
    // The cover and the new lines go in one rewrite, so a failure changes nothing.
    PageMarks marks;
    marks.rect(obj.x - 2, obj.y - obj.size, obj.x + obj.w + 4, obj.y + obj.h, RectKind::whiteout);
    double yy = obj.y;
    for (const auto& line : lines) {
      marks.text(obj.x, yy, line, obj.size, obj.font_family, obj.color);
      yy += obj.size * LINE_PITCH;
    }
    session_.apply("Edit Text", [&] {
      backend.add_marks(obj.page, marks);
      text_objects.at(index).text = text;
    });
    render();
    render_thumb(page());
    win.destroy();
  };
  const tk::Widget update = win.child("button", "update",
                                      {{"-text", "Update Text"},
                                       {"-command", tk::command_script(commands, apply)},
                                       {"-bg", ACCENT},
                                       {"-fg", "white"},
                                       {"-bd", "0"},
                                       {"-padx", "24"},
                                       {"-pady", "9"}});
  update.pack({{"-pady", "6 16"}});
  cancel_button(win, update, commands);
  show_dialog(win, body);
}

}  // namespace paperwren
