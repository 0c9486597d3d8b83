// How the desktop sees the main window: its class, its title in every title property, its
// process, and a layout that grows with the fonts on a dense screen.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/toolbar_table.hpp"
#include "app/ui_scale.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/app/close_request.hpp"
// Last: Xlib's macros (None, Status, Bool) would clash with the test library's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace paperwren::testing {
namespace {

// One property of a window as stored: its type's name and its bytes.
struct Property {
  std::string type;
  std::string bytes;
};

class WindowIdentityTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    AppTest::TearDown();
  }

  // The window the window manager manages: the parent Tk wraps the main window in.
  Window managed_window() {
    const std::string id = client_window(call({"winfo", "id", "."}));
    EXPECT_FALSE(id.empty());
    return id.empty() ? 0 : std::stoul(id);
  }

  Property read(Window w, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    Property p;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1 << 16, False,
                           AnyPropertyType, &type, &format, &items, &left, &data) != Success) {
      return p;
    }
    if (type != None) {
      char* type_name = XGetAtomName(display_, type);
      p.type = type_name;
      XFree(type_name);
      // Xlib hands 32-bit items over as longs.
      const size_t size = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
      p.bytes.assign(reinterpret_cast<const char*>(data), items * size);
    }
    if (data) XFree(data);
    return p;
  }

  void expect_captions_fit(const char* scaling, double factor);

  Display* display_ = nullptr;
};

TEST_F(WindowIdentityTest, ClassTitleAndProcessAreKnownToTheDesktop) {
  start();
  settle(100);
  const Window w = managed_window();
  ASSERT_NE(w, 0u);

  XClassHint hint{};
  ASSERT_TRUE(XGetClassHint(display_, w, &hint));
  const std::string res_name = hint.res_name, res_class = hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(res_class, "Paperwren");
  EXPECT_EQ(res_name, "paperwren");
  EXPECT_EQ(call({"winfo", "class", "."}), "Paperwren");

  const std::string title = "Paperwren \u2014 By Orvik Labs";
  for (const char* name : {"WM_NAME", "_NET_WM_NAME"}) {
    const Property p = read(w, name);
    EXPECT_EQ(p.type, "UTF8_STRING") << name;
    EXPECT_EQ(p.bytes, title) << name << ": the em dash is intact";
  }
  const Property pid = read(w, "_NET_WM_PID");
  ASSERT_EQ(pid.type, "CARDINAL");
  ASSERT_EQ(pid.bytes.size(), sizeof(long));
  long value = 0;
  std::memcpy(&value, pid.bytes.data(), sizeof value);
  EXPECT_EQ(value, static_cast<long>(::getpid()));
}

// At 192 dpi the fonts (in points) double: so must the buttons and bars that hold them.
void WindowIdentityTest::expect_captions_fit(const char* scaling, double factor) {
  call({"tk", "scaling", scaling});
  start();
  settle(200);
  EXPECT_EQ(ui_scale(*tk), factor);
  const auto buttons = app->toolbar().children();
  ASSERT_EQ(buttons.size(), toolbar_entries().size());
  for (const auto& b : buttons) {
    const tk::Widget icon(tk.get(), b.path() + ".icon"), caption(tk.get(), b.path() + ".caption");
    const std::string text = caption.cget("-text");
    EXPECT_LE(caption.winfo("reqwidth"), b.winfo("width")) << text;
    EXPECT_LE(icon.winfo("reqheight") + caption.winfo("reqheight"), b.winfo("height")) << text;
    const int base = text == "Apply Redactions" ? 106 : 86;
    EXPECT_EQ(b.winfo("width"), static_cast<int>(base * factor)) << text;
  }
  for (const char* bar : {".header", ".statusbar"}) {
    int tallest = 0;
    for (const auto& child : widget(bar).children()) {
      tallest = std::max(tallest, child.winfo("reqheight"));
    }
    EXPECT_LE(tallest, widget(bar).winfo("height")) << bar;
  }
}

TEST_F(WindowIdentityTest, CaptionsFitTheirButtonsAt96Dpi) { expect_captions_fit("1.3333", 1.0); }

TEST_F(WindowIdentityTest, CaptionsFitTheirButtonsAt192Dpi) { expect_captions_fit("2.6667", 2.0); }

}  // namespace
}  // namespace paperwren::testing
