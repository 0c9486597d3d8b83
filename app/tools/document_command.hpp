#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/model/page_change.hpp"
#include "app/tools/tool_context.hpp"
#include "platform/renderer/renderer.hpp"

namespace paperwren {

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
  // Set by an edit once it has changed the work copy (see DocumentCommand::drops_unwritten).
  bool written = false;
  // What the edit found, for the status line and the closing box.
  std::string outcome;
  // What the user must hear of even when the command succeeded, in a box of its own.
  std::string warning;
};

// A command that rewrites the open document, as one table row: the runner asks, confirms, shows
// the busy window, takes the snapshot, redraws what the edit reports and tells how it went. The
// edit reaches the document through the window's one route (ToolContext::edit_document).
// A command that only writes the document elsewhere (Save, a protected copy) has a `write`
// instead of an `edit`, and runs the same way without the signed-document question, the
// snapshot and the redraw.
// Every member has a default, so that a row names only the steps it has.
struct DocumentCommand {
  std::string label{};  // the undo entry's name
  // False: nothing to do (it may say why). It may note in the run what the edit needs measured
  // before the document changes. It runs before the document is looked for, so it may answer
  // without one.
  std::function<bool(ToolContext&, CommandRun&)> ready{};
  std::string question_title{};
  std::function<std::string(ToolContext&)> question{};  // empty: no question
  // The busy window's text; empty: no busy window.
  std::function<std::string(const CommandRun&)> busy{};
  // The engine's calls, inside the session's snapshot; reports what changed.
  std::function<PageChange(ToolContext&, CommandRun&)> edit{};
  // True: an edit that fails before it sets `run.written` left the work copy as it was, so the
  // runner takes its snapshot back and Undo finds nothing of it. Otherwise a failed edit keeps
  // its snapshot.
  bool drops_unwritten = false;
  // Instead of `edit`: writes the document elsewhere and leaves the open document as it is.
  std::function<void(ToolContext&, CommandRun&)> write{};
  std::function<std::string(const CommandRun&)> done{};  // the status line
  // The error's text for the user; empty: the error's own words, with the work copy named as the
  // user's file.
  std::function<std::string(ToolContext&, const std::exception&)> explain{};
  // The status line after a failure, given the error's text for the user; empty: left as it was.
  std::function<std::string(const CommandRun&, const std::string&)> failed{};
  std::string error_title{};  // empty: the status line alone says it failed
  std::function<void(ToolContext&, const CommandRun&)> after{};  // after a success
};

// Runs `command` on the shown page. An edit that fails keeps its snapshot (Undo takes back what
// it wrote, unless the row drops an unwritten one) and the whole view is drawn again, since the
// page may be partly rewritten; a command that only writes leaves the view as it is.
void run_document_command(ToolContext& context, const DocumentCommand& command);

// The commands, one file each beside this one. The toolbar table names them in its rows.
DocumentCommand rotate_command(int degrees);
const DocumentCommand& delete_page_command();
const DocumentCommand& sanitize_command();
const DocumentCommand& apply_redactions_command();
// Asks for the password and the file, then writes the protected copy.
void write_protected_copy(ToolContext& context);

// Said when a removal kept what unreadable content names (`page`: "deleted", "redacted"): the
// user is never told that something was removed that may still be there.
std::string objects_may_remain(const char* page);

}  // namespace paperwren
