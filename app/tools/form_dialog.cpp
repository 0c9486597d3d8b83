/*
 * Builds the Fill Form dialog and applies it. The constructor makes a toplevel with a header, a
 * footer and a scrolling canvas with one card per field. Each card holds an entry, a text box, a
 * check button or radio buttons tied to a global Tcl variable. go copies the text boxes into their
 * variables, reads every variable by field name and passes the map to the backend to fill and
 * flatten, then reopens the document and closes the dialog. The variable names are kept so the
 * destructor can unset them, and commands_ holds every script the buttons and bindings call.
 */
#include "app/tools/form_dialog.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "app/look.hpp"
#include "app/model/edit_session.hpp"
#include "app/model/form_widgets.hpp"
#include "app/model/view_math.hpp"
#include "app/tools/dialog_grab.hpp"
#include "app/tools/document_command.hpp"
#include "app/ui_scale.hpp"
#include "backend/field_paint.hpp"
#include "platform/tk/window_identity.hpp"

namespace paperwren {

namespace {

// `options` with the look of a typed value, in an entry or a text of several lines.
tk::Options field_input(tk::Options options) {
  // These look options go after the caller's own, adding the field colours, flat relief and body
  // font to whatever the caller set.
  options.insert(options.end(), {{"-bg", look::FIELD_BG},
                                 {"-fg", look::FIELD_FG},
                                 {"-insertbackground", look::FIELD_FG},
                                 {"-relief", "flat"},
                                 {"-font", look::BODY}});
  return options;
}

}  // namespace

FormDialog::FormDialog(ToolContext& context, const std::vector<FormFieldInfo>& fields)
    : context_(context), commands_(context.tk()) {
  tk::Interp& tk = context_.tk();
  window_ = tk::program_toplevel(context_.root(), "fillform", {{"-bg", look::FORM_BG}});
  // If any step of the build throws, the partly built window is destroyed before the error goes
  // on, so no half-made dialog stays on screen.
  try {
    tk.call({"wm", "title", window_.path(), "Paperwren \u2022 Fill Form"});
    make_dialog(window_, commands_, [this] { close(); });
    // The minimum size goes through scaled, so it is 620 by 460 at a UI scale of 1 and grows with
    // the scale.
    tk.call({"wm", "minsize", window_.path(), std::to_string(scaled(tk, 620)),
             std::to_string(scaled(tk, 460))});
    // The header packs at the top and the footer at the bottom before the body, so the expanding
    // body gets only the room that is left.
    build_header();
    build_footer();
    build_body();
    // The labels are worked out over all fields at once and line up with them by index, so label i
    // belongs to field i.
    const std::vector<std::string> labels = field_labels(fields);
    // The index names the card widget and sets its grid row, so cards appear in field order.
    for (size_t i = 0; i < fields.size(); ++i) add_card(fields[i], labels[i], static_cast<int>(i));
    // Tab goes through the fields first, then to the buttons as they read: the footer was made
    // first so that it keeps its room, and the stacking order is the order Tab follows.
    tk.call({"raise", window_.path() + ".footer"});
    tk.call({"raise", window_.path() + ".footer.cancel"});
  } catch (...) {
    window_.destroy();
    throw;
  }
  // Without the grab the main window would stay live under the dialog: it closes instead.
  show_dialog(window_, first_field_, scaled(context_.tk(), 720), scaled(context_.tk(), 620));
}

// Destroys the window if it is still there and unsets every variable the cards created. A
// destructor must not throw, so Tk errors are caught here.
FormDialog::~FormDialog() {
  try {
    if (window_.exists()) window_.destroy();
    // -nocomplain keeps a variable that is already gone from raising an error.
    for (const auto& name : variables_) context_.tk().call({"unset", "-nocomplain", name});
  } catch (const tk::TkError&) {
    // The interpreter is going away with the window; nothing is left to tidy.
  }
}

void FormDialog::build_header() {
  const char* bg = look::FORM_BAR_BG;
  // The bar has a fixed height, scaled from 92; turning off propagation keeps its labels from
  // resizing it.
  tk::Widget head = window_.child(
      "frame", "head", {{"-bg", bg}, {"-height", std::to_string(scaled(context_.tk(), 92))}});
  head.pack({{"-side", "top"}, {"-fill", "x"}});
  head.pack_propagate(false);
  head.child("label", "title",
             {{"-text", "Fill PDF Form"},
              {"-bg", bg},
              {"-fg", look::FORM_TITLE_FG},
              {"-font", look::ui_font(20, "bold")}})
      .pack({{"-anchor", "w"}, {"-padx", "26"}, {"-pady", "17 0"}});
  head.child("label", "subtitle",
             {{"-text",
               "Complete the detected fields below. Paperwren will flatten them for reliable "
               "viewing."},
              {"-bg", bg},
              {"-fg", look::FORM_SUBTITLE_FG},
              {"-font", look::SMALL}})
      .pack({{"-anchor", "w"}, {"-padx", "27"}, {"-pady", "2 0"}});
}

// The footer is packed before the expanding body, at the bottom, so a short dialog squeezes the
// card list rather than cutting off the buttons.
void FormDialog::build_footer() {
  const char* bg = look::FORM_BAR_BG;
  tk::Widget footer = window_.child(
      "frame", "footer", {{"-bg", bg}, {"-height", std::to_string(scaled(context_.tk(), 74))}});
  footer.pack({{"-side", "bottom"}, {"-fill", "x"}});
  footer.pack_propagate(false);
  // Builds one footer button. Its command script, registered in commands_, calls the given member
  // function on this dialog.
  auto button = [&](const std::string& name, const std::string& text, const char* face,
                    const char* ink, const char* active, const char* padx,
                    void (FormDialog::*action)()) {
    return footer.child(
        "button", name,
        {{"-text", text},
         {"-command", tk::command_script(commands_, [this, action] { (this->*action)(); })},
         {"-bg", face},
         {"-fg", ink},
         {"-activebackground", active},
         {"-activeforeground", look::ACTIVE_FG},
         {"-bd", "0"},
         {"-font", look::LABEL_BOLD},
         {"-padx", padx},
         {"-pady", "10"}});
  };
  // Both buttons pack to the right. Cancel is packed first, so it sits at the far edge and Apply
  // Fields sits to its left.
  button("cancel", "Cancel", look::FORM_CANCEL_BG, look::FORM_CANCEL_FG, look::FORM_CANCEL_ACTIVE,
         "24", &FormDialog::close)
      .pack({{"-side", "right"}, {"-padx", "8 22"}, {"-pady", "16"}});
  button("apply", "Apply Fields", look::ACCENT, look::ON_ACCENT, look::ACCENT_ACTIVE, "28",
         &FormDialog::go)
      .pack({{"-side", "right"}, {"-pady", "16"}});
}

void FormDialog::build_body() {
  tk::Interp& tk = context_.tk();
  tk::Widget shell = window_.child("frame", "shell", {{"-bg", look::FORM_BG}});
  shell.pack(
      {{"-side", "top"}, {"-fill", "both"}, {"-expand", "1"}, {"-padx", "24"}, {"-pady", "18"}});
  canvas_ = shell.child("canvas", "canvas",
                        {{"-bg", look::FORM_LIST_BG},
                         {"-highlightthickness", "1"},
                         {"-highlightbackground", look::FORM_LIST_BORDER},
                         {"-takefocus", "0"}});
  // The scrollbar and canvas are linked both ways: the scrollbar drives the canvas's yview, and
  // the canvas reports its view back through -yscrollcommand.
  tk::Widget scroll = shell.child("scrollbar", "scroll",
                                  {{"-orient", "vertical"},
                                   {"-command", tk.quote({canvas_.path(), "yview"})},
                                   {"-takefocus", "0"}});
  canvas_.configure({{"-yscrollcommand", tk.quote({scroll.path(), "set"})}});
  // The scrollbar is packed before the canvas, so it keeps its width when the dialog narrows.
  scroll.pack({{"-side", "right"}, {"-fill", "y"}});
  canvas_.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", "1"}});

  // The cards live in a frame set into the canvas as a window item at its top-left corner, which
  // lets the canvas scroll them. Column 0 takes any extra width the frame gets.
  form_ = canvas_.child("frame", "form", {{"-bg", look::FORM_LIST_BG}});
  canvas_.create_window(0, 0, {{"-window", form_.path()}, {"-anchor", "nw"}});
  tk.call({"grid", "columnconfigure", form_.path(), "0", "-weight", "1"});
  // Each time the card frame changes size, as cards are laid out, the scroll region is reset to
  // the box around every item, so scrolling reaches the last card.
  form_.bind(commands_, "<Configure>", [this](const tk::Event&) {
    const auto box = canvas_.bbox("all");
    if (box.size() == 4) canvas_.set_scroll_region(box[0], box[1], box[2], box[3]);
    return false;
  });
  bind_wheel();
}

// The wheel over the card list scrolls it and nothing else.
void FormDialog::bind_wheel() {
  auto scroll_by = [this](int units) {
    canvas_.yview_scroll(units);
    return true;
  };
  // view::wheel_units turns a MouseWheel delta into scroll units. Button-4 and Button-5 are how
  // X11 reports wheel turns, and each scrolls one unit up or down.
  canvas_.bind(commands_, "<MouseWheel>", [scroll_by](const tk::Event& e) {
    return scroll_by(view::wheel_units(0, e.delta));
  });
  canvas_.bind(commands_, "<Button-4>", [scroll_by](const tk::Event&) { return scroll_by(-1); });
  canvas_.bind(commands_, "<Button-5>", [scroll_by](const tk::Event&) { return scroll_by(1); });
}

void FormDialog::add_card(const FormFieldInfo& field, const std::string& label, int index) {
  tk::Interp& tk = context_.tk();
  // The first card gets more space above it, 12 against 5, to set it off from the list's top edge.
  tk::Widget card = form_.child("frame", "card" + std::to_string(index),
                                {{"-bg", look::FORM_CARD_BG},
                                 {"-highlightthickness", "1"},
                                 {"-highlightbackground", look::FORM_CARD_BORDER}});
  card.grid({{"-row", std::to_string(index)},
             {"-column", "0"},
             {"-sticky", "ew"},
             {"-padx", "14"},
             {"-pady", index == 0 ? "12 5" : "5 5"}});
  card.child("label", "caption",
             {{"-text", label},
              {"-bg", look::FORM_CARD_BG},
              {"-fg", look::FORM_CAPTION_FG},
              {"-font", look::LABEL_BOLD}})
      .pack({{"-anchor", "w"}, {"-padx", "15"}, {"-pady", "11 3"}});
  // Pages are shown counting from 1: zero-based page 2 reads "Page 3", and a field with no page
  // reads "Page 1".
  card.child(
          "label", "detail",
          {{"-text", field.name + "  \u2022  Page " + std::to_string(field.page.value_or(0) + 1)},
           {"-bg", look::FORM_CARD_BG},
           {"-fg", look::FORM_DETAIL_FG},
           {"-font", look::ui_font(8)}})
      .pack({{"-anchor", "w"}, {"-padx", "15"}, {"-pady", "0 6"}});

  // Variable names count up from ::paperwren_form_0 in card order and are global. They repeat from
  // one dialog to the next, which is why fill_forms drops the old dialog first.
  const std::string variable = "::paperwren_form_" + std::to_string(variables_.size());
  variables_.push_back(variable);
  // The variable starts out holding the field's current value.
  TkVar var(&tk, variable, field.value);
  add_field_input(card, field, var, variable);
  // vals_ is keyed by field name, so a later card with the same name replaces the earlier entry;
  // the earlier card still shows its input, but go never reads it.
  vals_[field.name] = var;
  // Runs after the input is built, because it walks the card's child widgets.
  follow_focus(card);
}

void FormDialog::add_field_input(const tk::Widget& card, const FormFieldInfo& field,
                                 const TkVar& var, const std::string& variable) {
  if (field.type == "/Btn") {
    add_button_choices(card, field, var, variable);
  } else if (field.multiline && !field.password) {
    // A field of several lines gets as many; its text is read when the fields are applied.
    tk::Widget text = card.child(
        "text", "text", field_input({{"-height", "4"}, {"-width", "40"}, {"-wrap", "word"}}));
    // The box is filled with the current value, and the insert mark is placed at end-1c, before
    // the newline Tk always keeps at the end, so typing continues after the existing text.
    text.call({"insert", "1.0", field.value});
    text.call({"mark", "set", "insert", "end-1c"});
    text.pack({{"-fill", "x"}, {"-padx", "15"}, {"-pady", "0 13"}});
    tab_moves_on(text, commands_);
    // A text widget has no -textvariable, so it is stored with its variable, and go copies its
    // contents across.
    texts_.emplace_back(var, text);
  } else {
    // A password is typed and shown masked, as in the field itself.
    tk::Widget entry = card.child(
        "entry", "entry",
        field_input({{"-show", field.password ? "\u2022" : ""}, {"-textvariable", variable}}));
    entry.pack({{"-fill", "x"}, {"-padx", "15"}, {"-pady", "0 13"}, {"-ipady", "8"}});
    // What is typed goes after the value the field holds, not before it.
    entry.call({"icursor", "end"});
  }
}

// Cards are handled in order, so first_field_ ends up as the first focusable widget of the first
// card that has one. The button row's frame adds its check or radio buttons, entries and text
// boxes add themselves, and the labels are skipped.
void FormDialog::follow_focus(const tk::Widget& card) {
  tk::Interp& tk = context_.tk();
  // The field that takes the keys is always in view: Tab may lead to one scrolled away.
  for (const auto& input : card.children()) {
    const std::string cls = tk.call({"winfo", "class", input.path()});
    std::vector<tk::Widget> focusable;
    if (cls == "Frame") {
      focusable = input.children();
    } else if (cls == "Entry" || cls == "Text") {
      focusable = {input};
    }
    for (const auto& w : focusable) {
      if (!first_field_.valid()) first_field_ = w;
      w.bind(
          commands_, "<FocusIn>",
          [this, card](const tk::Event&) {
            show_card(card);
            return false;
          },
          true);
    }
  }
}

void FormDialog::show_card(const tk::Widget& card) {
  // The yview fractions times the frame's height give the visible pixel range. For example, with
  // height 1000 and view 0.2 to 0.5, the range is 200 to 500. A card at 550 that is 120 high ends
  // below it, so the view moves to min(550, 670 - 300) = 370, and the card's bottom lines up with
  // the view's bottom. A card 400 high gets min(550, 650) = 550, so its top shows.
  const double total = form_.winfo("height");
  // Tk reports a height of 1 for a widget not yet laid out, so nothing scrolls before layout, and
  // a division by zero is avoided.
  if (total <= 1) return;
  const auto view = context_.tk().call_list({canvas_.path(), "yview"});
  if (view.size() != 2) return;
  const double top = std::stod(view[0]) * total, bottom = std::stod(view[1]) * total;
  const double y = card.winfo("y"), h = card.winfo("height");
  // Stays at -1 when the card already shows whole, and then the view does not move.
  double to = -1;
  if (y < top) {
    to = y;
  } else if (y + h > bottom) {
    to = std::min(y, y + h - (bottom - top));
  }
  if (to >= 0) canvas_.call({"yview", "moveto", std::to_string(to / total)});
}

// A check box ticks to its own on-state and shows ticked for any marked value; a group whose
// buttons have different on-states offers each state, so the value handed over is always one the
// field knows. Choosing none is no choice of its own: a group left unchosen hands over its value.
void FormDialog::add_button_choices(const tk::Widget& card, const FormFieldInfo& field,
                                    const TkVar& var, const std::string& variable) {
  const tk::Options choice_look = {{"-bg", look::FORM_CARD_BG},
                                   {"-fg", look::FORM_CHOICE_FG},
                                   {"-activebackground", look::FORM_CARD_BG},
                                   {"-activeforeground", look::FORM_CHOICE_FG},
                                   {"-selectcolor", look::FORM_CHOICE_MARK_BG},
                                   {"-font", look::ui_font(10)}};
  tk::Widget row = card.child("frame", "row", {{"-bg", look::FORM_CARD_BG}});
  row.pack({{"-fill", "x"}, {"-padx", "15"}, {"-pady", "0 12"}});
  // No value of the field may look "mixed": an unset field shows nothing chosen.
  const std::pair<std::string, std::string> never_mixed{"-tristatevalue", "paperwren-never-mixed"};
  // With no on-state or just one, the field becomes a single check box, using /Yes when none is
  // known. Any marked value is rewritten to that on-state so the box shows ticked: a value of "/1"
  // with on-state "/Yes" becomes "/Yes".
  if (field.on_values.size() <= 1) {
    const std::string on = field.on_values.empty() ? "/Yes" : field.on_values.front();
    if (!is_unmarked_value(field.value)) var.set(on);
    auto options = choice_look;
    options.insert(options.begin(), {{"-text", "Checked"},
                                     {"-variable", variable},
                                     {"-onvalue", on},
                                     {"-offvalue", "/Off"},
                                     never_mixed});
    row.child("checkbutton", "check", options).pack({{"-anchor", "w"}});
    return;
  }
  const auto& states = field.on_values;
  // With two or more on-states, each state gets a radio button labelled without its first
  // character, so "/Choice1" reads "Choice1".
  for (size_t i = 0; i < states.size(); ++i) {
    auto options = choice_look;
    options.insert(options.begin(), {{"-text", states[i].substr(1)},
                                     {"-variable", variable},
                                     {"-value", states[i]},
                                     never_mixed});
    row.child("radiobutton", "choice" + std::to_string(i), options)
        .pack({{"-side", "left"}, {"-padx", "0 14"}});
  }
}

void FormDialog::go() {
  // The text boxes are copied into their variables first, without Tk's trailing newline, so the
  // read below sees what was typed in them.
  for (const auto& [var, text] : texts_) var.set(text.call({"get", "1.0", "end-1c"}));
  std::map<std::string, std::string> entered;
  for (const auto& [name, var] : vals_) entered[name] = var.get();
  std::vector<std::string> missing;
  // The edit fills and flattens the fields, collects the names the backend could not fill, reopens
  // the document and reports a change to the whole document. The status message counts the
  // failures, for example "…; 2 could not be filled.", and afterwards the dialog closes and the
  // failed names are shown in a warning.
  run_document_command(
      context_, {.label = "Fill Form Fields",
                 .edit =
                     [&](ToolContext& context, CommandRun&) {
                       missing = context.session().backend().fill_and_flatten_fields(entered);
                       context.session().reopen_work();
                       return PageChange::document();
                     },
                 .done =
                     [&](const CommandRun&) {
                       return missing.empty()
                                  ? std::string("Form fields filled and flattened into the PDF.")
                                  : "Form fields filled and flattened into the PDF; " +
                                        std::to_string(missing.size()) + " could not be filled.";
                     },
                 .error_title = "Form Update Failed",
                 .after =
                     [&](ToolContext& context, const CommandRun&) {
                       close();
                       if (!missing.empty()) {
                         context.dialogs().show_warning(
                             "Forms", "Some fields could not be filled: " + join(missing, ", "));
                       }
                     }});
}

// Closing only destroys the window; the variables and command scripts stay until the destructor.
// The exists check lets close run twice, from Cancel and again after Apply, without error.
void FormDialog::close() {
  if (window_.exists()) window_.destroy();
}

void fill_forms(ToolContext& context, std::shared_ptr<FormDialog>& dialog) {
  // Without a document there is no form to read; the command does nothing.
  if (!context.session().work()) return;
  const auto fields = context.session().backend().form_fields();
  // With no fields, an info message is shown and any earlier dialog is left as it is.
  if (fields.empty()) {
    context.dialogs().show_info("Forms",
                                "No interactive AcroForm fields were detected in this PDF.");
    return;
  }
  // The old dialog is destroyed first. If it were released only after the new one was built, its
  // destructor would unset ::paperwren_form_0 and the following names, which the new dialog's
  // cards would then be using.
  dialog.reset();
  dialog = std::make_shared<FormDialog>(context, fields);
}

}  // namespace paperwren
