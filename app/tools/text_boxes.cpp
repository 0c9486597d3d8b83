// Text boxes: the "Add Text" dialog that places one, and the edit dialog that replaces its text.
#include "app/tools/text_boxes.hpp"

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/look.hpp"
#include "app/model/defaults.hpp"
#include "app/model/edit_session.hpp"
#include "app/model/text_box_layout.hpp"
#include "app/tool_settings.hpp"
#include "app/tools/dialog_grab.hpp"
#include "app/ui_scale.hpp"
#include "platform/text_layout.hpp"
#include "platform/tk/window_identity.hpp"

namespace paperwren {

namespace {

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

tk::Widget dialog_window(const tk::Widget& root, const std::string& name,
                         const std::string& title) {
  static int count = 0;
  tk::Widget win = tk::program_toplevel(root, name + std::to_string(++count), {{"-bg", look::BG}});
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
             {"-bg", look::PANEL},
             {"-fg", look::TEXT},
             {"-bd", "0"},
             {"-padx", "18"},
             {"-pady", "9"}})
      .place({{"-in", beside.path()},
              {"-relx", "1"},
              {"-x", "12"},
              {"-rely", "0"},
              {"-relheight", "1"}});
}

// What the two text dialogs share: the window with its heading, the text body, the line that says
// why the dialog stayed open, and the dialog's own button with Cancel beside it. Their widgets are
// made in the order they are packed, so the caller adds its own rows between body and button.
class TextDialog {
 public:
  // `padx` is the dialog's margin, `heading_pady` the room above and below the heading.
  TextDialog(tk::Widget win, tk::CommandSet& commands, const std::string& heading,
             const std::string& padx, const std::string& heading_pady)
      : win_(std::move(win)), commands_(commands) {
    close_without_change(win_, commands_);
    win_.child("label", "heading",
               {{"-text", heading},
                {"-bg", look::BG},
                {"-fg", look::TEXT},
                {"-font", look::DIALOG_HEADING}})
        .pack({{"-anchor", "w"}, {"-padx", padx}, {"-pady", heading_pady}});
  }

  // The text body, `width` x `height` characters, holding `initial`; Tab leaves it.
  tk::Widget add_body(const std::string& width, const std::string& height, const tk::Options& pack,
                      const std::string& initial = "") {
    body_ = win_.child(
        "text", "body",
        {{"-width", width}, {"-height", height}, {"-font", look::BODY}, {"-wrap", "word"}});
    body_->pack(pack);
    if (!initial.empty()) body_->call({"insert", "1.0", initial});
    tab_moves_on(*body_, commands_);
    return *body_;
  }

  // The message line, then the button that runs `apply` with it, then Cancel; shows the dialog
  // with the body focused.
  void finish(const std::string& name, const std::string& text, const std::string& button_padx,
              const std::string& button_pady,
              std::function<void(const tk::Widget& message)> apply) {
    tk::Widget message = win_.child("label", "message",
                                    {{"-text", ""},
                                     {"-bg", look::BG},
                                     {"-fg", look::ACCENT},
                                     {"-wraplength", std::to_string(scaled(win_.tk(), 440))},
                                     {"-justify", "left"}});
    message.pack({{"-anchor", "w"}, {"-padx", "14"}, {"-pady", "6 0"}});
    // The reason the dialog stayed open was about the text as it stood: a change of the text
    // answers it. The change events come after the typing that made them, so the text is
    // compared with the one the reason was about rather than taken as changed.
    const tk::Widget body = *body_;
    auto refused = std::make_shared<std::string>();
    body.call({"edit", "modified", "0"});
    body.bind(commands_, "<<Modified>>", [body, message, refused](const tk::Event&) {
      if (body.call({"edit", "modified"}) != "1") return false;
      body.call({"edit", "modified", "0"});
      if (body_text(body) != *refused) message.configure({{"-text", ""}});
      return false;
    });
    const tk::Widget button = win_.child(
        "button", name,
        {{"-text", text},
         {"-command", tk::command_script(commands_,
                                         [apply = std::move(apply), message, body, refused] {
                                           apply(message);
                                           if (body.exists()) *refused = body_text(body);
                                         })},
         {"-bg", look::ACCENT},
         {"-fg", look::ON_ACCENT},
         {"-bd", "0"},
         {"-padx", button_padx},
         {"-pady", "9"}});
    button.pack({{"-pady", button_pady}});
    cancel_button(win_, button, commands_);
    show_dialog(win_, *body_);
  }

 private:
  tk::Widget win_;
  tk::CommandSet& commands_;
  std::optional<tk::Widget> body_;
};

}  // namespace

void open_text_editor(ToolContext& context, double x, double y, std::optional<double> width,
                      std::optional<double> height) {
  if (width && *width == 0) width.reset();
  if (height && *height == 0) height.reset();
  tk::Widget win = dialog_window(context.root(), "add_text", "Add Text");
  TextDialog dialog(win, context.dialog_commands(win), "Add Text", "14", "14 3");
  const std::string hint = width ? "Type text for this " + whole_points(*width) + " \u00d7 " +
                                       whole_points(height.value_or(0)) + " pt text box."
                                 : "Type the text to place at the clicked location.";
  win.child("label", "hint", {{"-text", hint}, {"-bg", look::BG}, {"-fg", look::DIALOG_HINT_FG}})
      .pack({{"-anchor", "w"}, {"-padx", "14"}});
  const tk::Widget body = dialog.add_body(
      "54", "8", {{"-fill", "both"}, {"-expand", "1"}, {"-padx", "14"}, {"-pady", "10"}});
  tk::Widget options = win.child("frame", "options", {{"-bg", look::BG}});
  options.pack({{"-fill", "x"}, {"-padx", "14"}});
  options
      .child("label", "size_label",
             {{"-text", "Font size"}, {"-bg", look::BG}, {"-fg", look::TEXT}})
      .pack({{"-side", "left"}});
  const std::string size_var = "::paperwren_text_size_" + win.path().substr(1);
  context.tk().set_var(size_var, std::to_string(context.settings().text_size()));
  options
      .child("spinbox", "size",
             {{"-from", std::to_string(defaults::TEXT_SIZE_MIN)},
              {"-to", std::to_string(defaults::TEXT_SIZE_MAX)},
              {"-width", "5"},
              {"-textvariable", size_var}})
      .pack({{"-side", "left"}, {"-padx", "8"}});

  auto apply = [&context, x, y, width, height, body, win, size_var](const tk::Widget& message) {
    const std::string text = body_text(body);
    if (is_blank_text(text)) return;
    try {
      const double size = parse_font_size(context.tk().get_var(size_var));
      // Laid out (and the font checked) before the snapshot; all lines go in one rewrite, so a
      // failure leaves the work copy as it was.
      const ToolSettings& settings = context.settings();
      const std::optional<PlacedText> placed =
          place_text_box(text, context.page(), x, y, width, height, size, settings.font_family(),
                         settings.text_color());
      // Nothing typed is dropped: a text that does not fit keeps the dialog open with it.
      if (!placed) {
        message.configure({{"-text", TEXT_DOES_NOT_FIT}});
        return;
      }
      if (!accept_unwritable(context.dialogs(), "Add Text", text, message)) return;
      if (!context.edit_document({.run = [&](EditSession& session) {
            return session.place_text(placed->record, placed->marks);
          }})) {
        return;
      }
      win.destroy();
      context.set_status("Text added. Double-click Paperwren text to edit its contents.");
    } catch (const std::exception& e) {
      context.dialogs().show_error("Add Text Failed", e.what());
    }
  };
  dialog.finish("add", "Add Text", "22", "5 14", apply);
}

void edit_text_at(ToolContext& context, const tk::Event& e) {
  const EditSession& session = context.session();
  if (!session.work() || session.work()->empty()) return;
  const auto p = context.pt(e);
  if (!p) return;
  const std::optional<size_t> hit = session.text_record_at(context.page(), *p);
  if (!hit) {
    context.set_status("Only text added during this Paperwren session can currently be edited.");
    return;
  }
  const size_t index = *hit;
  const TextObject opened = session.text_objects()[index];

  tk::Widget win = dialog_window(context.root(), "edit_text", "Edit Paperwren Text");
  TextDialog dialog(win, context.dialog_commands(win), "Edit Text", "16", "14 5");
  const tk::Widget body =
      dialog.add_body("52", "7", {{"-padx", "16"}, {"-pady", "8"}}, opened.text);
  win.child("label", "note",
            {{"-text",
              "Note: PDF text is permanent once written. Editing creates a corrected overlay; use "
              "Undo before saving if needed."},
             {"-bg", look::BG},
             {"-fg", look::NOTE_FG},
             {"-wraplength", std::to_string(scaled(context.tk(), 470))},
             {"-justify", "left"}})
      .pack({{"-anchor", "w"}, {"-padx", "16"}, {"-pady", "5"}});

  // Not guarded: an error ends the action with the dialog open and goes to the toolkit's report.
  auto apply = [&context, index, opened, body, win](const tk::Widget& message) {
    const std::string text = body_text(body);
    // An Undo or Redo while the dialog was open may have taken the record away or moved it.
    if (!same_text_box(context.session().text_objects(), index, opened)) {
      win.destroy();
      return;
    }
    // The cover and the new lines go in one rewrite, so a failure changes nothing. They are
    // laid out once the signed-document question has let the edit go on.
    std::optional<PageMarks> marks;
    const auto laid_out = [&] {
      marks = rewrite_text_box(context.session().text_objects().at(index), text);
      if (!marks) {
        message.configure({{"-text", TEXT_DOES_NOT_FIT}});
        return false;
      }
      return accept_unwritable(context.dialogs(), "Edit Text", text, message);
    };
    if (!context.edit_document(
            {.run = [&](EditSession& session) { return session.replace_text(index, text, *marks); },
             .allowed = laid_out})) {
      return;
    }
    win.destroy();
  };
  dialog.finish("update", "Update Text", "24", "6 16", apply);
}

}  // namespace paperwren
