#include "platform/tk/window_identity.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>
#include <unistd.h>

namespace paperwren::tk {

namespace {

Tk_Window window_of(Interp& tk, const std::string& path) {
  Tk_Window main = Tk_MainWindow(tk.raw());
  if (!main) throw TkError("Tk has no main window.");
  Tk_Window win = Tk_NameToWindow(tk.raw(), path.c_str(), main);
  if (!win) throw TkError("No window " + path + ".");
  return win;
}

// The window the window manager manages: Tk puts each toplevel inside a wrapper of its own,
// made when the toplevel is first mapped. None before that.
Window wrapper_of(Tk_Window win) {
  if (Tk_WindowId(win) == None) return None;
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(Tk_Display(win), Tk_WindowId(win), &root, &parent, &children, &count)) {
    return None;
  }
  if (children) XFree(children);
  return parent == root ? None : parent;
}

void write_utf8(Display* display, Window w, const char* property, const std::string& text) {
  XChangeProperty(display, w, XInternAtom(display, property, False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

// Rewrites the title properties that Tk wrote, and adds the process id.
void write_identity(Interp& tk, const std::string& path) {
  Tk_Window win = window_of(tk, path);
  const Window wrapper = wrapper_of(win);
  if (wrapper == None) return;
  Display* display = Tk_Display(win);
  const std::string title = tk.call({"wm", "title", path});
  write_utf8(display, wrapper, "WM_NAME", title);
  write_utf8(display, wrapper, "_NET_WM_NAME", title);
  const unsigned long pid = static_cast<unsigned long>(::getpid());
  XChangeProperty(display, wrapper, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  XFlush(display);
}

}  // namespace

void set_application_class(Interp& tk, const std::string& name, const std::string& window_class) {
  tk.call({"tk", "appname", name});
  Tk_SetClass(window_of(tk, "."), window_class.c_str());
}

void set_title(Interp& tk, const std::string& path, const std::string& title) {
  tk.call({"wm", "title", path, title});
  write_identity(tk, path);
}

void show_main_window(Interp& tk) {
  // Withdrawn, the first map makes the wrapper and writes Tk's own properties without showing
  // the window; ours follow, then the window appears.
  const std::string state = tk.call({"wm", "state", "."});
  if (state != "withdrawn") tk.call({"wm", "withdraw", "."});
  // A process id means something only on its machine: the window says which one that is.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    tk.call({"wm", "client", ".", host});
  }
  tk.call({"update", "idletasks"});
  write_identity(tk, ".");
  if (state != "withdrawn") tk.call({"wm", "deiconify", "."});
}

Widget program_toplevel(const Widget& parent, const std::string& name, const Options& options) {
  Options all{{"-class", parent.tk().call({"winfo", "class", "."})}};
  all.insert(all.end(), options.begin(), options.end());
  return parent.child("toplevel", name, all);
}

}  // namespace paperwren::tk
