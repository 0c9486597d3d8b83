#include "platform/tk/screen.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <vector>

namespace paperwren::tk {

namespace {

// The CARDINAL values of `property` on `w`; empty when it is not set.
std::vector<long> cardinals(Display* display, Window w, const char* property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(display, w, XInternAtom(display, property, False), 0, 64, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (type == XA_CARDINAL && format == 32) {
      const long* values = reinterpret_cast<const long*>(data);
      out.assign(values, values + count);
    }
    XFree(data);
  }
  return out;
}

}  // namespace

ScreenArea work_area(Interp& tk) {
  ScreenArea area{0, 0, std::stoi(tk.call({"winfo", "screenwidth", "."})),
                  std::stoi(tk.call({"winfo", "screenheight", "."}))};
  Tk_Window main = Tk_MainWindow(tk.raw());
  if (!main) return area;
  Display* display = Tk_Display(main);
  // One rectangle per desktop; the first serves, as the desktops share their panels.
  const auto values =
      cardinals(display, RootWindow(display, Tk_ScreenNumber(main)), "_NET_WORKAREA");
  if (values.size() >= 4 && values[2] > 0 && values[3] > 0) {
    area = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
            static_cast<int>(values[3])};
  }
  return area;
}

FrameExtents frame_extents(Interp& tk, const std::string& path) {
  Tk_Window main = Tk_MainWindow(tk.raw());
  if (!main) return {};
  Tk_Window win = Tk_NameToWindow(tk.raw(), path.c_str(), main);
  if (!win || Tk_WindowId(win) == None) return {};
  // The window manager writes the extents on the window it manages: Tk's wrapper round the
  // toplevel.
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(Tk_Display(win), Tk_WindowId(win), &root, &parent, &children, &count)) return {};
  if (children) XFree(children);
  if (parent == None) return {};
  const auto values = cardinals(Tk_Display(win), parent, "_NET_FRAME_EXTENTS");
  if (values.size() < 4) return {};
  return {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
          static_cast<int>(values[3])};
}

}  // namespace paperwren::tk
