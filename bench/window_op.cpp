// Times one command through the window's own code, from the moment the user's answer is given to
// the moment its result is on the screen, and prints the seconds it took:
//   paperwren_window_op open FILE                       (file dialog closed -> first page shown)
//   paperwren_window_op redact FILE PAGE X1 Y1 X2 Y2    (question answered -> page redrawn)
//   paperwren_window_op mark FILE PAGE X1 Y1 X2 Y2      (highlight released -> page redrawn)
//   paperwren_window_op zoom FILE MS|idle               (Zoom In clicked MS milliseconds after
//                                                        the open's answer, or once the window is
//                                                        idle -> page redrawn at the new zoom)
// The window's start-up is not timed: a user pays it once, not per document. Needs a display.
#include <tcl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "platform/tk/dialogs.hpp"
#include "platform/tk/interp.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Answers every question with Yes, the file dialog with the file under test, and keeps boxes to
// itself, so that nothing waits for a person.
class AnsweringDialogs : public paperwren::tk::Dialogs {
 public:
  std::string file;
  std::vector<std::string> boxes;
  Clock::time_point answered;

  std::string open_file(const paperwren::tk::FileDialogOptions&) override {
    answered = Clock::now();
    return file;
  }
  std::string save_file(const paperwren::tk::FileDialogOptions&) override { return ""; }
  void show_error(const std::string& title, const std::string& text) override {
    boxes.push_back(title + ": " + text);
  }
  void show_info(const std::string& title, const std::string& text) override {
    boxes.push_back(title + ": " + text);
  }
  void show_warning(const std::string& title, const std::string& text) override {
    boxes.push_back(title + ": " + text);
  }
  bool ask_yes_no(const std::string&, const std::string&, bool) override {
    answered = Clock::now();
    return true;
  }
  std::optional<std::string> ask_string(const std::string&, const std::string&, bool,
                                        const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> choose_color(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

// The screen shows the result once the idle callbacks queued by the command have run once:
// that round redraws the canvases (later rounds draw the remaining thumbnails).
void show_result() { Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT); }

int usage() {
  std::cerr << "usage: paperwren_window_op open FILE\n"
               "       paperwren_window_op redact FILE PAGE X1 Y1 X2 Y2\n"
               "       paperwren_window_op mark FILE PAGE X1 Y1 X2 Y2\n"
               "       paperwren_window_op zoom FILE MS|idle\n";
  return 2;
}

// Runs the event loop without waiting until `done` holds or `limit` has passed.
template <typename Done>
void run_until(Done done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto until = Clock::now() + limit;
  while (!done() && Clock::now() < until) {
    if (!Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) Tcl_Sleep(1);
  }
}

// The user opens FILE and clicks the status bar's Zoom In button `when` (milliseconds after the
// answer to the file dialog, or none: once every thumbnail is in the strip). The click goes
// through the display's event queue behind whatever the window has queued; timed from the click
// to the page redrawn at the new zoom.
double zoom_after_open(paperwren::tk::Interp& tk, paperwren::App& app, AnsweringDialogs& dialogs,
                       std::optional<int> when) {
  app.open();
  if (!app.session().work())
    throw std::runtime_error(dialogs.boxes.empty() ? "not opened" : dialogs.boxes[0]);
  if (when) {
    const auto at = dialogs.answered + std::chrono::milliseconds(*when);
    run_until([&] { return Clock::now() >= at; });
    if (app.thumbnails_pending() == 0) throw std::runtime_error("the strip was already complete");
  } else {
    run_until([&] { return app.thumbnails_pending() == 0; });
    tk.pump(std::chrono::milliseconds(300));  // past the fit that follows the open
  }
  const std::string status = app.status_line().path();
  const std::string button = status.substr(0, status.rfind('.')) + ".zoom_in";
  const double before = app.zoom();
  const Clock::time_point clicked = Clock::now();
  for (const char* event : {"<Enter>", "<ButtonPress-1>", "<ButtonRelease-1>"})
    tk.call({"event", "generate", button, event, "-when", "tail", "-x", "5", "-y", "5"});
  run_until([&] { return app.zoom() != before; });
  if (app.zoom() == before) throw std::runtime_error("the click did not zoom");
  show_result();
  return std::chrono::duration<double>(Clock::now() - clicked).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) return usage();
  const std::string& op = args[0];
  if (op != "open" && !((op == "redact" || op == "mark") && args.size() == 7) &&
      !(op == "zoom" && args.size() == 3)) {
    return usage();
  }
  try {
    paperwren::tk::Interp tk;
    auto dialogs = std::make_shared<AnsweringDialogs>();
    dialogs->file = std::filesystem::absolute(args[1]).string();
    paperwren::App app(tk, dialogs, std::filesystem::path(PAPERWREN_RESOURCES_DIR));
    tk.update();
    double seconds = 0;
    if (op == "zoom") {
      std::optional<int> when;
      if (args[2] != "idle") when = std::stoi(args[2]);
      seconds = zoom_after_open(tk, app, *dialogs, when);
    } else if (op == "open") {
      app.open();
      show_result();
      seconds = std::chrono::duration<double>(Clock::now() - dialogs->answered).count();
    } else if (op == "mark") {
      app.load_document(dialogs->file);
      tk.pump(std::chrono::milliseconds(150));
      app.go_to_page(std::stoi(args[2]));
      app.render();
      app.arm("highlight");
      // The pointer as the user moves it over the shown page, from corner to corner.
      const auto at = [&](double x, double y) {
        const auto [cx, cy] = app.canvas_xy({x, y});
        paperwren::tk::Event e;
        e.x = static_cast<int>(cx);
        e.y = static_cast<int>(cy);
        e.button = 1;
        e.widget = app.page_canvas().path();
        return e;
      };
      app.press(at(std::stod(args[3]), std::stod(args[4])));
      app.drag(at(std::stod(args[5]), std::stod(args[6])));
      const Clock::time_point released = Clock::now();
      app.release(at(std::stod(args[5]), std::stod(args[6])));
      show_result();
      seconds = std::chrono::duration<double>(Clock::now() - released).count();
      if (app.undo_stack().empty() || app.undo_stack().back().label != "Highlight") {
        throw std::runtime_error(dialogs->boxes.empty() ? "no mark made" : dialogs->boxes[0]);
      }
    } else {
      app.load_document(dialogs->file);
      tk.pump(std::chrono::milliseconds(150));
      app.go_to_page(std::stoi(args[2]));
      app.render();
      app.session().mark_redaction(app.page(), {std::stod(args[3]), std::stod(args[4]),
                                                std::stod(args[5]), std::stod(args[6])});
      dialogs->boxes.clear();
      app.apply_redactions();
      show_result();
      seconds = std::chrono::duration<double>(Clock::now() - dialogs->answered).count();
      if (dialogs->boxes.empty() || dialogs->boxes[0].rfind("Secure Redaction: ", 0) != 0) {
        throw std::runtime_error(dialogs->boxes.empty() ? "no result" : dialogs->boxes[0]);
      }
    }
    if (!app.session().work())
      throw std::runtime_error(dialogs->boxes.empty() ? "not opened" : dialogs->boxes[0]);
    std::printf("%.6f\n", seconds);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "paperwren_window_op: " << e.what() << "\n";
    return 1;
  }
}
