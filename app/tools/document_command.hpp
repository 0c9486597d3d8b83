#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/model/page_change.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

class App;

// One run of a document command: the page it acts on and what its edit leaves for the view,
// the status line and the closing box.
struct CommandRun {
  int page = 0;
  std::string where;  // "page 3"
  // The page's new image, drawn at `scale` while the edit ran (flattened pages).
  std::optional<RasterImage> image;
  double scale = 0;
  // The page as shown before the edit (turned pages).
  double width = 0, height = 0;
  // What the edit found, for the status line and the closing box.
  std::string outcome;
  // What the user must hear of even when the command succeeded, in a box of its own.
  std::string warning;
};

// A command that rewrites the open document, as one table row: the runner asks, confirms, shows
// the busy window, takes the snapshot, redraws what the edit reports and tells how it went.
// A command that only writes the document elsewhere (Save, a protected copy) runs the same way
// without the signed-document question, the snapshot and the redraw.
// Every member has a default, so that a row names only the steps it has.
struct DocumentCommand {
  std::string label{};  // the undo entry's name
  // False: the command writes a file and leaves the open document as it is.
  bool edits = true;
  // False: nothing to do (it may say why). It may note in the run what the edit needs measured
  // before the document changes. It runs before the document is looked for, so it may answer
  // without one.
  std::function<bool(App&, CommandRun&)> ready{};
  std::string question_title{};
  std::function<std::string(App&)> question{};  // empty: no question
  // The busy window's text; empty: no busy window.
  std::function<std::string(const CommandRun&)> busy{};
  // The engine's calls, inside the session's snapshot; reports what changed. Without `edits`
  // it runs alone and what it reports is not used.
  std::function<PageChange(App&, CommandRun&)> edit{};
  std::function<std::string(const CommandRun&)> done{};  // the status line
  // The error's text for the user; empty: the error's own words, with the work copy named as the
  // user's file.
  std::function<std::string(App&, const std::exception&)> explain{};
  // The status line after a failure, given the error's text for the user; empty: left as it was.
  std::function<std::string(const CommandRun&, const std::string&)> failed{};
  std::string error_title{};  // empty: the status line alone says it failed
  std::function<void(App&, const CommandRun&)> after{};  // after a success, e.g. the summary box
};

// Runs `command` on the shown page. An edit that fails keeps its snapshot (Undo takes back what
// it wrote) and the whole view is drawn again, since the page may be partly rewritten; a command
// that edits nothing leaves the view as it is.
void run_document_command(App& app, const DocumentCommand& command);

DocumentCommand rotate_command(int degrees);
extern const DocumentCommand DELETE_PAGE, SANITIZE, APPLY_REDACTIONS;

// Runs the command the toolbar knows by `name` ("Rotate Right", "Delete Page", ...), so that a new
// command is one table row beside the others and one toolbar row. Throws std::logic_error for a
// name that is not in the table.
void run_document_command(App& app, const std::string& name);

}  // namespace paperwren
