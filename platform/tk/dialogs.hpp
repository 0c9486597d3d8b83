#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/tk/interp.hpp"

namespace paperwren::tk {

// File types of a file dialog: (description, pattern) pairs such as ("PDF", "*.pdf").
using FileTypes = std::vector<std::pair<std::string, std::string>>;

struct FileDialogOptions {
  std::string title;  // empty: the toolkit's own
  FileTypes file_types;
  std::string default_extension;  // save dialogs only, e.g. ".pdf"
};

// Every standard dialog and prompt the window shows. The program uses TkDialogs; tests script
// the answers with their own implementation.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen path, or empty when cancelled.
  virtual std::string open_file(const FileDialogOptions& options) = 0;
  virtual std::string save_file(const FileDialogOptions& options) = 0;
  virtual void show_error(const std::string& title, const std::string& text) = 0;
  virtual void show_info(const std::string& title, const std::string& text) = 0;
  virtual void show_warning(const std::string& title, const std::string& text) = 0;
  // `default_no`: Return (or closing the box) answers No, for questions whose Yes loses something.
  virtual bool ask_yes_no(const std::string& title, const std::string& text,
                          bool default_no = false) = 0;
  // One line of text starting at `initial`; `masked` hides what is typed. None when cancelled.
  virtual std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                                bool masked, const std::string& initial = "") = 0;
  // "#rrggbb", or none when cancelled.
  virtual std::optional<std::string> choose_color(const std::string& initial,
                                                  const std::string& title) = 0;
};

// Cancels the toolkit's file dialog if one is shown: its caller gets the empty answer of Cancel.
// False when none was shown.
bool cancel_file_dialog(Interp& tk);

// While a dialog holds the input grab the keyboard focus stays in it: when another window of the
// application takes the focus (a click on the main window, which a window manager answers with
// the focus) or the dialog loses it to nothing (the pointer leaving it where no window manager
// hands out the focus), the focus goes back to the dialog's last focused control. Focus that
// another application took is left there. `commands` keeps the bindings.
void keep_focus_in_dialogs(CommandSet& commands);

// Places the toplevel `win` centred over the window `over` (within the screen), at `width` x
// `height`, or where those are 0 at the size its content asks for.
void center_over(Interp& tk, const std::string& win, const std::string& over, int width = 0,
                 int height = 0);

// The toolkit's standard dialogs, owned by the window `parent`.
class TkDialogs : public Dialogs {
 public:
  explicit TkDialogs(Interp& tk, std::string parent = ".") : tk_(tk), parent_(std::move(parent)) {}

  std::string open_file(const FileDialogOptions& options) override;
  std::string save_file(const FileDialogOptions& options) override;
  void show_error(const std::string& title, const std::string& text) override;
  void show_info(const std::string& title, const std::string& text) override;
  void show_warning(const std::string& title, const std::string& text) override;
  bool ask_yes_no(const std::string& title, const std::string& text,
                  bool default_no = false) override;
  std::optional<std::string> ask_string(const std::string& title, const std::string& prompt,
                                        bool masked, const std::string& initial = "") override;
  std::optional<std::string> choose_color(const std::string& initial,
                                          const std::string& title) override;

 private:
  std::vector<std::string> file_words(const char* command, const FileDialogOptions& options);
  std::string message_box(const std::string& icon, const std::string& type,
                          const std::string& title, const std::string& text,
                          const std::string& default_button = "");

  Interp& tk_;
  std::string parent_;
};

}  // namespace paperwren::tk
