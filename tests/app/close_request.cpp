// Kept apart from the tests: Xlib's macros (None, Status, ...) clash with GoogleTest's names.
#include "tests/app/close_request.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>

namespace paperwren::testing {

namespace {

// Sends a client message of `type` about a window: to the window itself, or to the root window
// where a window manager listens. `fill` sets its data once the display is open.
bool send_client_message(const std::string& window_id, const char* type, bool to_window_manager,
                         const std::function<void(Display*, XClientMessageEvent&)>& fill) {
  // Each helper opens its own connection to the display named by DISPLAY, separate from Tk's, and
  // closes it before returning.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  // The id is read as decimal, the form that client_window returns.
  event.xclient.window = std::stoul(window_id);
  event.xclient.message_type = XInternAtom(display, type, False);
  // Format 32 makes the five data words longs, held in data.l.
  event.xclient.format = 32;
  fill(display, event.xclient);
  // A window manager hears requests through SubstructureRedirect on the root window; with
  // NoEventMask the event goes only to the client that created the window.
  const bool sent =
      to_window_manager
          ? XSendEvent(display, DefaultRootWindow(display), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0
          : XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
  XCloseDisplay(display);
  return sent;
}

}  // namespace

bool request_close(const std::string& window_id) {
  return send_client_message(
      window_id, "WM_PROTOCOLS", false, [](Display* display, XClientMessageEvent& message) {
        // The delete protocol puts the WM_DELETE_WINDOW atom first and a timestamp second.
        message.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        message.data.l[1] = CurrentTime;
      });
}

bool ask_window_manager_to_close(const std::string& window_id) {
  return send_client_message(window_id, "_NET_CLOSE_WINDOW", true,
                             [](Display*, XClientMessageEvent& message) {
                               message.data.l[0] = CurrentTime;
                               message.data.l[1] = 2;  // from a pager or the user's own tool
                             });
}

std::string client_window(const std::string& tk_window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return "";
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  const bool found =
      XQueryTree(display, std::stoul(tk_window, nullptr, 0), &root, &parent, &children, &count);
  // The child list is freed whether or not the query found the window.
  if (children) XFree(children);
  XCloseDisplay(display);
  return found ? std::to_string(parent) : "";
}

bool window_manager_running() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found =
      XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      count == 1;
  if (data) XFree(data);
  XCloseDisplay(display);
  return found;
}

BottomPanel::BottomPanel(int height) {
  display_ = XOpenDisplay(nullptr);
  // Without a display the panel is never made, and ready() reports false.
  if (!display_) return;
  const int screen = DefaultScreen(display_);
  const int width = DisplayWidth(display_, screen), screen_h = DisplayHeight(display_, screen);
  // A borderless dark window that spans the screen's full width, placed so that its bottom meets
  // the screen's bottom edge.
  const Window w = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, screen_h - height,
                                       width, height, 0, 0, 0x303030);
  const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  // left, right, top, bottom, then the start and end of each edge's span
  const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, width - 1};
  // With height 40, the strut reserves 40 pixels at the bottom, across x from 0 to width - 1.
  XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
  // The older property takes only the first four values of the same array.
  XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
  XMapWindow(display_, w);
  // XSync makes the map and the properties reach the server before the constructor returns.
  XSync(display_, False);
}

BottomPanel::~BottomPanel() {
  // Closing the connection destroys the panel window it created, under X's default close-down
  // mode.
  if (display_) XCloseDisplay(display_);
}

}  // namespace paperwren::testing
