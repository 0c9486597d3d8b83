#!/usr/bin/env bash
# Fails on an include that points up the layers: platform < backend < security < app, and on
# MuPDF used outside the renderer.
# The Tk layer (platform/tk) sits beside the window, so nothing below app/ may include it, and
# the window's display-free model (app/model/) includes no toolkit and no other window file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0
forbid() {  # forbid FOLDER-GLOB PATTERN WHY
  local hits
  hits=$(grep -rnE --include='*.cpp' --include='*.hpp' "^#include \"($2)" $1 2>/dev/null || true)
  if [ -n "$hits" ]; then
    printf '%s\n%s\n' "$3" "$hits"
    status=1
  fi
}
platform_core=$(find platform -path platform/tk -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print)
forbid "$platform_core" 'backend/|security/|app/|platform/tk/' "platform includes a higher layer:"
forbid backend 'security/|app/|platform/tk/' "backend includes a higher layer:"
forbid security 'app/|platform/tk/' "security includes a higher layer:"
forbid platform/tk 'backend/|security/|app/' "the Tk layer includes the engine or the window:"
model=$(find app/model -name '*.[ch]pp')
forbid "$model" 'platform/tk/' "the display-free model includes the toolkit:"
window=$(grep -nE '^#include "app/' $model | grep -v '^[^:]*:[0-9]*:#include "app/model/' || true)
if [ -n "$window" ]; then
  printf '%s\n%s\n' "the display-free model includes a window file outside app/model/:" "$window"
  status=1
fi
# The engine and the security services know no window: no string that is a whole Tk colour
# ("#rgb" to "#rrrrggggbbbb", an X11 grey ramp such as the "gray50" stipple, a plain colour
# name) and no Tk drawing option. Only complete string literals count, so a PDF name with a
# "#xx" escape or an operator does not.
tk_words='"(#([0-9A-Fa-f]{3}){1,4}|gr[ae]y[0-9]{0,3}|white|black|red|green|blue|yellow|cyan|magenta|orange|purple|pink|brown|navy|gold)"|"-(fill|outline|stipple|bg|fg|background|foreground|activefill|disabledstipple)"'
tk=$(grep -rnE --include='*.cpp' --include='*.hpp' "$tk_words" backend security 2>/dev/null || true)
if [ -n "$tk" ]; then
  printf '%s\n%s\n' "a Tk colour, stipple or option in the engine or the security services:" "$tk"
  status=1
fi
# MuPDF reports errors by longjmp: its calls stay inside the renderer, which turns them into
# exceptions at its edge.
mupdf=$(grep -rln --include='*.cpp' --include='*.hpp' '^#include <mupdf/' \
        app backend security platform bench fuzz tests 2>/dev/null | grep -v '^platform/renderer/' || true)
if [ -n "$mupdf" ]; then
  printf '%s\n%s\n' "MuPDF used outside platform/renderer/:" "$mupdf"
  status=1
fi
exit $status
