#include "app/tools/dialog_grab.hpp"

namespace paperwren {

bool take_grab(const tk::Widget& win, std::chrono::milliseconds patience) {
  if (win.tk().grab_when_shown(win.path(), patience)) return true;
  if (win.exists()) win.destroy();
  return false;
}

}  // namespace paperwren
