#pragma once

#include <string>

#include "platform/geometry.hpp"
#include "platform/tk/widget.hpp"

namespace paperwren {

class App;
class PropertiesPanel;

// One pointer tool of the toolbar: how it looks while armed and what its gestures on the page
// do. The tools are listed in the toolbar table; the window asks them, never their mode names.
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
  virtual void panel(PropertiesPanel& panel, App& app) const;
  // Whether a press on a form widget still fills the field (the tool then acts on no press).
  virtual bool fills_forms() const { return false; }
  // Whether drag and release act on the gesture a press began.
  virtual bool gestures() const { return true; }

  // The live preview: `press` after the previous preview went, `drag` likewise for every
  // motion from `start` to `at`, both in page points.
  virtual void press(App& app, const PagePoint& at) const;
  virtual void drag(App& app, const PagePoint& start, const PagePoint& at) const;
  // Ends the gesture from `start` to `at`: writes the mark into the work copy, records it, or
  // opens the tool's dialog. Throws when the engine fails.
  virtual void release(App& app, const PagePoint& start, const PagePoint& at) const;

 protected:
  // Shows the rectangle from `start` to `at` as the live preview, drawn in `style`.
  static void preview_rectangle(App& app, const PagePoint& start, const PagePoint& at,
                                const tk::Options& style);
};

// A tool whose release writes one mark into the current page of the work copy: asked first
// whether the document may be edited, then `commit`, then the page and its thumbnail redrawn.
class PageMarkTool : public Tool {
 public:
  void release(App& app, const PagePoint& start, const PagePoint& at) const override;

 protected:
  // Writes the mark through `App::commit_gesture`, the pointer tools' commit path.
  virtual void commit(App& app, const PagePoint& start, const PagePoint& at) const = 0;
};

// The tool armed under `mode`, or nullptr.
const Tool* find_tool(const std::string& mode);

}  // namespace paperwren
