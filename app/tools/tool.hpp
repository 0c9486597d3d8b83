#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/model/page_change.hpp"
#include "app/tools/tool_context.hpp"
#include "platform/geometry.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren {

class PDFBackend;
class PropertiesPanel;

// One press-drag-release on the page. It owns what it shows meanwhile; its preview items go with
// it. The window keeps the gesture after its release (a redaction mark stays its preview) until
// the next press replaces it.
class Gesture {
 public:
  Gesture(ToolContext& context, const PagePoint& start);
  virtual ~Gesture();
  Gesture(const Gesture&) = delete;
  Gesture& operator=(const Gesture&) = delete;

  // Where the press was, in page points.
  const PagePoint& start() const { return start_; }
  // The pointer moved to `at`; the previous preview has gone already.
  virtual void drag(const PagePoint& at);
  // The button came up at `at`: writes the mark into the work copy, records it, or opens the
  // tool's dialog. Throws when the engine fails.
  virtual void release(const PagePoint& at);

  // Removes the preview from the page canvas (items a render took already are skipped).
  void clear_preview();
  // The preview's canvas items.
  const std::vector<std::string>& preview_items() const { return preview_; }

 protected:
  // Takes `items`, just drawn on the page canvas, as the preview.
  void show(std::vector<std::string> items);
  // Shows the rectangle from the press to `at` as the preview, drawn in `style`.
  void preview_rectangle(const PagePoint& at, const tk::Options& style);

  ToolContext& context_;

 private:
  PagePoint start_;
  std::vector<std::string> preview_;
};

// A gesture whose release writes one mark into the shown page, as one undoable edit named
// `label()` through the window's route of an edit: asked first whether the document may be
// edited, then `commit`, then the preview goes and the page and its thumbnail are redrawn. A
// commit that throws leaves the preview in place.
class PageMarkGesture : public Gesture {
 public:
  using Gesture::Gesture;
  void release(const PagePoint& at) final;

 protected:
  // The undo entry's name, e.g. "Highlight".
  virtual std::string label() const = 0;
  // Writes the mark ending at `at` into `page` of the engine.
  virtual void commit(PDFBackend& engine, int page, const PagePoint& at) = 0;
};

// One pointer tool of the toolbar: how it looks while armed and the gesture a press on the page
// begins. The tools are listed in the toolbar table; the window asks them, never their mode names.
class Tool {
 public:
  virtual ~Tool() = default;

  // The `ToolMode` the tool is armed and filed under, e.g. "highlight".
  virtual const char* mode() const = 0;
  // The heading above the properties panel, which also starts the status text.
  virtual const char* title() const = 0;
  // The page canvas's pointer cursor while the tool is armed.
  virtual const char* cursor() const { return "arrow"; }
  // Lays out the tool's settings and notes in the properties panel.
  virtual void panel(PropertiesPanel& panel, ToolContext& context) const;
  // Whether a press on a form widget still fills the field (the tool then acts on no press).
  virtual bool fills_forms() const { return false; }

  // The gesture a press at `at` (page points) begins, with its first preview shown; the
  // previous gesture's preview has gone already. The default does nothing until it is replaced.
  virtual std::unique_ptr<Gesture> press(ToolContext& context, const PagePoint& at) const;
};

// The tool armed under `mode`, or nullptr.
const Tool* find_tool(const std::string& mode);

}  // namespace paperwren
