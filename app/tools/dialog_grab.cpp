#include "app/tools/dialog_grab.hpp"

namespace paperwren {

void take_grab(const tk::Widget& win) {
  try {
    win.tk().call({"grab", "set", win.path()});
  } catch (const tk::TkError&) {
    win.tk().call({"tkwait", "visibility", win.path()});
    win.tk().call({"grab", "set", win.path()});
  }
}

}  // namespace paperwren
