#!/usr/bin/env bash
# Starts Zerv2HTM on a virtual X display and saves a PNG of its main window.
#   tools/screenshot/screenshot.sh [output.png] [program]
# With ZERV_SCREENSHOT_BROWSER=1 it presses Alt+E first and saves the folder
# browser instead.
# Defaults: build/zerv2htm-window.png and build/app/Zerv2HTM. Needs Xvfb,
# xdotool and ImageMagick's import. The alias UserData points at an empty
# temporary folder unless ZERV2HTM_ALIASES is set.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/zerv2htm-window.png}
program=${2:-build/app/Zerv2HTM}
[[ -x $program ]] || { echo "no program at $program (run tools/build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'kill "${app_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
if [[ -z ${ZERV2HTM_ALIASES:-} ]]; then
  mkdir "$work/data"
  printf '[UserData]\nPATH=%s\n' "$work/data" >"$work/aliases.ini"
  export ZERV2HTM_ALIASES="$work/aliases.ini"
fi

# A free display number.
display=99
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb "$program" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zerv2HTM$' | head -n 1)
sleep 1  # let it paint
echo "window $window: name '$(xdotool getwindowname "$window")'," \
  "class '$(xprop -id "$window" WM_CLASS 2>/dev/null | sed 's/.*= //')'," \
  "geometry $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
if [[ ${ZERV_SCREENSHOT_BROWSER:-0} == 1 ]]; then
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  xdotool key --window "$window" alt+e
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Browse for Folder$' | head -n 1)
  sleep 1
fi
import -window "$window" "$out"
echo "saved $out"
