#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tool_settings.hpp"
#include "app/tools/tool_context.hpp"
#include "backend/form_info.hpp"
#include "platform/tk/canvas.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren {

// The Fill Form dialog: one card per field of the document, and "Apply Fields", which fills the
// fields and flattens them into the pages. It returns to its caller at once and acts through its
// own buttons; it holds the input grab while open.
class FormDialog {
 public:
  // Path of the dialog's window.
  static constexpr const char* WINDOW = ".fillform";

  FormDialog(ToolContext& context, const std::vector<FormFieldInfo>& fields);
  ~FormDialog();
  FormDialog(const FormDialog&) = delete;
  FormDialog& operator=(const FormDialog&) = delete;

  // The Apply Fields action.
  void go();
  void close();

  const tk::Widget& window() const { return window_; }
  const tk::Canvas& canvas() const { return canvas_; }
  // Field name -> the variable of its card; for a repeated name, the later card's.
  const std::map<std::string, TkVar>& vals() const { return vals_; }

 private:
  void build_header();
  void build_body();
  void build_footer();
  void add_card(const FormFieldInfo& field, const std::string& label, int index);
  // The card's input for `field`, bound to `var` (the Tcl variable `variable`).
  void add_field_input(const tk::Widget& card, const FormFieldInfo& field, const TkVar& var,
                       const std::string& variable);
  // Brings `card` into view whenever one of its inputs takes the focus; the first input of the
  // first card is where the focus starts.
  void follow_focus(const tk::Widget& card);
  void add_button_choices(const tk::Widget& card, const FormFieldInfo& field, const TkVar& var,
                          const std::string& variable);
  void bind_wheel();
  // Scrolls the card list so that `card` shows whole (its top, when it is taller than the view).
  void show_card(const tk::Widget& card);

  ToolContext& context_;
  tk::Widget window_;
  tk::Canvas canvas_;
  tk::Widget form_;
  std::map<std::string, TkVar> vals_;
  std::vector<std::string> variables_;
  // Multi-line fields: the variable handed over and the text widget it is read from.
  std::vector<std::pair<TkVar, tk::Widget>> texts_;
  // Where the keyboard focus starts: the first card's entry or button.
  tk::Widget first_field_;
  // The commands of the dialog's buttons and bindings, deleted with the dialog.
  tk::CommandSet commands_;
};

// Fill Form: opens the dialog over every field of the document in `dialog`, which keeps it until
// the next one replaces it; says so when the document has none.
void fill_forms(ToolContext& context, std::shared_ptr<FormDialog>& dialog);

}  // namespace paperwren
