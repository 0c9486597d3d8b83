#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/app.hpp"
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

  FormDialog(App& app, const std::vector<FormFieldInfo>& fields);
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
  void add_card(const FormFieldInfo& field, int index);
  void add_button_choices(const tk::Widget& card, const FormFieldInfo& field, const TkVar& var,
                          const std::string& variable);
  void bind_wheel();

  App& app_;
  tk::Widget window_;
  tk::Canvas canvas_;
  tk::Widget form_;
  std::map<std::string, TkVar> vals_;
  std::vector<std::string> variables_;
  // The commands of the dialog's buttons and bindings, deleted with the dialog.
  tk::CommandSet commands_;
};

}  // namespace paperwren
