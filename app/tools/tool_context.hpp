#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/page_change.hpp"
#include "platform/geometry.hpp"
#include "platform/raster_image.hpp"
#include "platform/tk/dialogs.hpp"
#include "platform/tk/widget.hpp"
#include "security/secure_pdf.hpp"

namespace paperwren {

class EditSession;
class SignatureGhost;
class ToolSettings;
namespace tk {
class Canvas;
}

// What an edit changed, and the page's new image when the edit drew it itself (a flattened page,
// drawn at `scale`), so that the view need not draw it again.
struct EditOutcome {
  // Most edits report only the change.
  EditOutcome(PageChange change) : change(change) {}
  PageChange change;
  std::optional<RasterImage> image{};
  double scale = 0;
};

// An edit on its way to the open document through ToolContext::edit_document.
struct DocumentEdit {
  // One of the session's undoable operations (EditSession::apply under the edit's label,
  // place_text, replace_text, or mark_redaction, which keeps no snapshot): it writes and reports
  // what it changed.
  std::function<EditOutcome(EditSession&)> run;
  // False for work that leaves the file as it is (a pending redaction mark): a signed document
  // does not ask about it.
  bool rewrites_file = true;
  // Runs once the edit is allowed, before `run`: the busy window of a long command, or the last
  // checks of a dialog. False stops the edit with nothing changed.
  std::function<bool()> allowed{};
  // A failure draws the whole view again before the error goes on, since the page may be partly
  // rewritten; otherwise nothing is redrawn (a failed mark keeps its preview).
  bool failure_redraws = false;
};

// The page as the view shows it: what a preview needs to draw on it.
class PageView {
 public:
  // The page shown, and the scale it is drawn at (the zoom, or less within the pixel budget).
  virtual int page() const = 0;
  virtual double render_scale() const = 0;
  // Page points to the page canvas's coordinates, and a pointer event back to page points (none
  // left of or above the page).
  virtual std::pair<double, double> canvas_xy(const PagePoint& p) const = 0;
  virtual std::optional<PagePoint> pt(const tk::Event& e) = 0;
  virtual const tk::Canvas& page_canvas() const = 0;
  virtual tk::Interp& tk() const = 0;
  // The main window, the parent of every dialog.
  tk::Widget root() const { return tk::Widget(&tk(), "."); }

 protected:
  ~PageView() = default;
};

// What the pointer tools, their dialogs and the document commands see of the window: the view,
// the open document with the one route of an edit to it, the status line, the dialogs, and the
// tools' settings and signature. The window implements it; a tool never sees the window itself.
class ToolContext : public PageView {
 public:
  // The open document: its reads, and its operations inside edit_document.
  virtual EditSession& session() = 0;
  // The one route of an edit to the document. On a signed document the first edit that rewrites
  // the file asks whether to go on; then `allowed`, `run` and show_change, the one place that
  // decides what the change redraws. False when the user declined or `allowed` stopped it,
  // with nothing changed. An edit that throws keeps its snapshot (Undo takes back whatever it
  // wrote) and the error goes on to the caller.
  virtual bool edit_document(const DocumentEdit& edit) = 0;
  // The signed-document question of edit_document, for a route that asks the user more before
  // its edit (the value of a form field): asked once, true when the edit may go on.
  virtual bool confirm_edit() = 0;
  // While redaction marks are pending, asks whether to `action` with their content still in the
  // document; true when nothing is pending or the user says Yes.
  virtual bool confirm_unapplied_redactions(const std::string& action) = 0;
  // The scale at which page `index` is drawn now, for an edit that draws its page itself.
  virtual double drawing_scale(int index) = 0;
  // The check that a secure redaction left no text.
  using RedactionCheck =
      std::function<VerifyResult(const std::string&, int, const std::vector<PageRect>&)>;
  virtual const RedactionCheck& redaction_check() const = 0;

  virtual void set_status(const std::string& text) = 0;
  // Long work (see BusyWindow); end_busy only follows a begin_busy that returned true.
  virtual bool begin_busy(const std::string& text) = 0;
  virtual void end_busy() = 0;
  // An error's text for the user: the work copy's path becomes the name of `user_file`.
  virtual std::string naming_user_file(const std::string& text,
                                       const std::string& user_file) const = 0;
  virtual tk::Dialogs& dialogs() const = 0;
  // The commands of a dialog window made by a tool, kept until the next dialog opens after it
  // has closed.
  virtual tk::CommandSet& dialog_commands(const tk::Widget& win) = 0;

  virtual ToolSettings& settings() = 0;
  // Arms the tool of `mode`, and lays out the properties panel for the armed tool.
  virtual void arm(const std::string& mode) = 0;
  virtual void rebuild_properties(const std::optional<std::string>& mode = std::nullopt) = 0;
  // The signature the Signature tool places, and the ghosts its gestures make of it.
  virtual const std::optional<RasterImage>& signature() const = 0;
  virtual void set_signature(RasterImage image) = 0;
  virtual const std::shared_ptr<SignatureGhost>& signature_ghosts() = 0;

 protected:
  ~ToolContext() = default;
};

}  // namespace paperwren
