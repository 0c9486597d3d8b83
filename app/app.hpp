#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/brand_logo.hpp"
#include "app/model/edit_session.hpp"
#include "app/model/redaction_marks.hpp"
#include "app/model/signature_ghost.hpp"
#include "app/model/undo_history.hpp"
#include "app/model/view_state.hpp"
#include "app/tool_button.hpp"
#include "app/tool_settings.hpp"
#include "app/tools/tool.hpp"
#include "app/tools/tool_context.hpp"
#include "backend/pdf_backend.hpp"
#include "platform/geometry.hpp"
#include "platform/raster_image.hpp"
#include "platform/tk/canvas.hpp"
#include "platform/tk/dialogs.hpp"
#include "platform/tk/photo.hpp"
#include "platform/tk/widget.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

class ThumbnailStrip;
class FormDialog;

// The main window. One per process, on the root window of `tk`. Its tools and document commands
// see it only as their ToolContext.
class App final : public ToolContext {
  // The document being edited; the state names below reach into it.
  EditSession session_;

 public:
  // `program_dir` holds the icon and the header logo. The dialogs show every box and prompt.
  App(tk::Interp& tk, std::shared_ptr<tk::Dialogs> dialogs, std::filesystem::path program_dir);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void build();

  // Opening, saving and closing.
  void open();
  // Takes the PDF at `source` as the open document (checks, work copy, engine, page view).
  // Throws on any failure, leaving the previous document as it was.
  void load_document(const std::string& source);
  // Save, Save As and Protect ask first while redaction marks are pending on any page.
  void save();
  void saveas();
  bool _validate_saved(const std::string& file);
  void privacy();
  void on_close();
  // The window manager's close request. While another handler is under way (waiting for a file
  // dialog, a question, a prompt or the pad, or busy) the close waits until it has returned, so
  // that nothing is left waiting and no question is answered for the user; a file dialog is
  // cancelled at once, since closing is the user's answer to it.
  void request_close();
  // A close request waits for the handlers under way.
  bool close_pending() const { return close_timer_.active(); }
  // Edits not yet saved, or redaction marks not yet applied: Close and Open ask before they go.
  bool has_unsaved_work() const;
  // While marks are pending, asks whether to `action` (e.g. "Save") with their content still in
  // the document; No is the default. True when nothing is pending or the user says Yes.
  bool confirm_unapplied_redactions(const std::string& action) override;

  // Every edit of the work copy asks this first. On a signed document the first edit asks
  // whether to go on, since any rewrite invalidates the signature; false means do nothing.
  bool confirm_edit() override;
  // The one route of an edit to the document (see ToolContext).
  bool edit_document(const DocumentEdit& edit) override;

  // History. The held snapshots, oldest first, live in `history_`.
  void checkpoint(const std::string& label = "Edit");
  void undo() { step_history(true); }
  void redo() { step_history(false); }
  // Puts the previous (`undoing`) or next state back and says so in the status line.
  void step_history(bool undoing);
  // The scale at which page `index` is drawn now: the shown page's own while it is shown.
  double drawing_scale(int index) override;
  // Ctrl+Z (`undoing`) or Ctrl+Y in the main window: acts unless a dialog holds the grab or the
  // key was typed in a text field.
  bool history_key(const tk::Event& e, bool undoing);
  const std::vector<UndoEntry>& undo_stack() const { return session_.undo_stack(); }
  const std::vector<UndoEntry>& redo_stack() const { return session_.redo_stack(); }

  // Properties panel.
  void rebuild_properties(const std::optional<std::string>& mode = std::nullopt) override;

  // Page view.
  void render();
  void render_all();
  void render_thumbs();
  // Redraws one page's thumbnail after an edit of that page (the whole strip when its size
  // changed).
  void render_thumb(int index);
  // Thumbnails not yet in the strip (they are drawn away from the window's thread).
  size_t thumbnails_pending() const;
  void thumb_click(const tk::Event& e);
  void _set_zoom(double z);
  void zoom_in();
  void zoom_out();
  void fit_width();
  void fit_page();
  bool ctrl_wheel(const tk::Event& e);
  bool global_wheel(const tk::Event& e);

  // Tools and pointer gestures.
  std::optional<PagePoint> pt(const tk::Event& e) override;
  std::pair<double, double> canvas_xy(const PagePoint& p) const override;
  void arm(const std::string& m) override;
  void clear_preview();
  void press(const tk::Event& e);
  void drag(const tk::Event& e);
  void release(const tk::Event& e);

  // The tools' and document commands' entry points, for the window's bindings (the bodies live
  // with their tools and commands under app/tools/).
  void make_sig();
  void import_sig();
  void open_text_editor(double x, double y, std::optional<double> width = std::nullopt,
                        std::optional<double> height = std::nullopt);
  void edit_text_at(const tk::Event& e);

  // Form filling and document commands.
  bool edit_form_field_at(const tk::Event& e);
  void forms();
  // The Fill Form dialog last opened (its window may since have closed), or none.
  FormDialog* form_dialog() const { return form_dialog_.get(); }
  void apply_redactions();
  void sanitize();
  void protect();
  void rotate(int degrees = 90);
  void delete_page();

  // Long work (see BusyWindow): shows `text` in the status line and the busy cursor, and brings
  // the display up to date. False when the window was busy already; end_busy only follows true.
  bool begin_busy(const std::string& text) override;
  void end_busy() override;
  // Sets the status line's text; nothing before the window has its status line.
  void set_status(const std::string& text) override;
  // An error that no command caught (a background error of the toolkit): its message and stack
  // go to standard error, and one sentence to the status line.
  void report_unexpected_error(const std::string& message, const std::string& stack);
  // An error's text for the user: the work copy's path becomes the name of `user_file`.
  std::string naming_user_file(const std::string& text,
                               const std::string& user_file) const override;

  tk::Interp& tk() const override { return tk_; }
  tk::Dialogs& dialogs() const override { return *dialogs_; }
  // The text dialogs' commands by dialog window; those of closed dialogs go when the next opens.
  tk::CommandSet& dialog_commands(const tk::Widget& win) override;
  // The toolbar frame (its buttons wrap onto further rows when the window is narrow).
  const tk::Widget& toolbar() const { return toolbar_; }
  // How many undo steps the history keeps.
  size_t history_limit() const { return session_.history_limit(); }

  EditSession& session() override { return session_; }
  const EditSession& session() const { return session_; }

  // The page view: the page shown, the zoom asked for, and the scale it was drawn at (the zoom,
  // or less where the image would exceed its budget).
  const PageViewState& view() const { return view_; }
  int page() const override { return view_.page(); }
  double zoom() const { return view_.zoom(); }
  double render_scale() const override { return view_.scale(); }
  // Shows page `index` of the document.
  void go_to_page(int index);

  // The armed tool's mode (none: no tool), changed by arm().
  const std::optional<std::string>& mode() const { return mode_; }
  // The signature the Signature tool places, made by make_sig or import_sig.
  const std::optional<RasterImage>& signature() const override { return signature_; }
  void set_signature(RasterImage image) override;
  // The ghosts the Signature tool's gestures make of the signature: kept with it, so that its
  // halvings are made once per signature and not once per gesture.
  const std::shared_ptr<SignatureGhost>& signature_ghosts() override { return signature_ghosts_; }

  // Widgets, made by build().
  const tk::Canvas& page_canvas() const override { return c_; }
  const tk::Canvas& thumbnail_canvas() const { return tc_; }
  const tk::Widget& status_line() const { return status_; }
  const tk::Widget& zoom_label() const { return zoom_label_; }
  const tk::Widget& tool_title() const { return tool_title_; }
  const tk::Widget& properties_frame() const { return prop_; }
  // The toolbar button of `mode`, or nullptr; and all of them by mode.
  ToolButton* tool_button(const std::string& mode) const;
  const std::map<std::string, ToolButton*>& tool_buttons() const { return tool_buttons_; }
  // The page image as drawn, and the thumbnails drawn so far (index: page).
  const tk::Photo* page_photo() const { return photo_.get(); }
  const std::vector<std::unique_ptr<tk::Photo>>& thumbnails() const { return thumbs_; }

  // The settings of the pen and text tools.
  ToolSettings& settings() override { return *settings_; }
  const ToolSettings& settings() const { return *settings_; }

  // The gesture the last press on the page began, with its preview (none: no press yet). It
  // stays after its release until the next press replaces it.
  const Gesture* gesture() const { return gesture_.get(); }

  // Document commands: the check that a secure redaction left no text (replaceable in tests).
  void set_redaction_check(RedactionCheck check) { verify_redaction = std::move(check); }
  const RedactionCheck& redaction_check() const override { return verify_redaction; }

 private:
  // The one place that decides what an edit's change redraws: the edited page and its thumbnail,
  // the page alone for pending marks, or the whole view when pages moved. A flattened page brings
  // its new `image`, drawn at `scale`. Reached through edit_document and the history's steps.
  void show_change(const PageChange& change, std::optional<RasterImage> image = {},
                   double scale = 0);
  PageViewState view_;
  std::optional<std::string> mode_;
  std::optional<RasterImage> signature_;
  std::unique_ptr<tk::Photo> photo_;
  std::vector<std::unique_ptr<tk::Photo>> thumbs_;
  std::shared_ptr<SignatureGhost> signature_ghosts_ = std::make_shared<SignatureGhost>();
  std::map<std::string, ToolButton*> tool_buttons_;
  RedactionCheck verify_redaction = verify_no_text_in_redacted_regions;

  // Widgets and tool settings, made by build().
  tk::Canvas tc_;
  tk::Canvas c_;
  tk::Widget tool_title_;
  tk::Widget prop_;
  tk::Widget status_;
  tk::Widget zoom_label_;
  std::unique_ptr<ToolSettings> settings_;

  // Keeps the window, and its least size, within the screen's work area less the window
  // manager's frame, so that the status bar is never under a panel or off the screen.
  void fit_to_work_area();
  void build_header(const tk::Widget& root);
  void build_toolbar(const tk::Widget& root);
  void layout_toolbar();
  void build_main_area(const tk::Widget& root);
  void build_side_panel(const tk::Widget& main);
  void build_status_bar(const tk::Widget& root);
  // The side panel's content frame and its scroll bar, shown when the panel is too short.
  void scroll_side(const std::vector<std::string>& args);
  bool side_panel_scrolls() const;
  tk::Widget side_body_;
  tk::Widget side_bar_;
  int side_offset_ = 0;
  void install_bindings();
  // Writes the document to `target`, which becomes its file once written.
  void write_document(const std::string& target);
  void set_icon();

  // The gesture on the page, and whether drag and release may still act on it.
  std::unique_ptr<Gesture> gesture_;
  bool gesture_live_ = false;
  // Calls into the gesture under way, and the gestures a press replaced meanwhile (destroyed
  // once the calls return, never from inside their own call).
  int gesture_calls_ = 0;
  std::vector<std::unique_ptr<Gesture>> retired_gestures_;
  void run_gesture(const std::function<void(Gesture&)>& call);

  tk::Interp& tk_;
  // The commands of the window's buttons and bindings, which refer to this object.
  tk::CommandSet commands_{tk_};
  // The properties panel's buttons, replaced with each layout of the panel.
  tk::CommandSet panel_commands_{tk_};
  std::map<std::string, tk::CommandSet> dialog_commands_;
  std::shared_ptr<tk::Dialogs> dialogs_;
  std::filesystem::path program_dir_;
  std::unique_ptr<BrandLogo> logo_;
  std::vector<std::unique_ptr<ToolButton>> buttons_;
  tk::Widget toolbar_;
  int toolbar_laid_out_width_ = -1;
  std::unique_ptr<ThumbnailStrip> strip_;
  // The scale the current page is drawn at for page `index` (the zoom within the pixel budget),
  // and the drawing of an image made at it as the current page.
  double view_scale(int index);
  void show_page_image(RasterImage raster, double scale);
  // The page image last drawn in the view, and its page: its thumbnail is made from it.
  std::optional<RasterImage> shown_image_;
  int shown_page_ = -1;
  // Form filling: the Fill Form dialog last opened, kept until the next one replaces it.
  std::shared_ptr<FormDialog> form_dialog_;
  tk::Timer fit_timer_;
  // Looks again, while a close request waits, whether the handlers under way have returned.
  tk::Timer close_timer_;
  void close_when_idle();
  // The view after an undo or redo left `page_count` pages.
  void show_restored(int page_count);
};

}  // namespace paperwren
