#!/usr/bin/env bash
# Runs the tool on a bare X server as a user would and saves screenshots:
#   1. the window; the button pressed; the folder browser; a new empty folder
#      picked with the keyboard (its name typed, arrows, Enter); the export;
#   2. a second export into the same folder (the refusal's error box);
#   3. Escape in the folder browser (nothing happens);
#   4. a large table (tools/e2e/BigTable.cpp) exported, with the bars mid-way,
#      and the window closed during that export (the export ends, then the program);
#   5. every document opened in headless Chromium, when it is installed.
#   tools/e2e/user-run.sh [OUTPUT-FOLDER] [ROWS]   (defaults build/user-run, 10000000)
# Needs Xvfb, xdotool, ImageMagick's import, a C compiler with libX11, and a
# build (tools/build). Only processes started here are ended.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "${1:-build/user-run}")
rows=${2:-10000000}
program=$PWD/build/app/Zerv2HTM
[[ -x $program && -x build/tools/e2e/zerv_bigtable ]] || { echo "run tools/build first" >&2; exit 1; }
rm -rf "$out" && mkdir -p "$out"
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

display=77
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cc tools/e2e/wm-close.c -o "$work/wm-close" -lX11

shot() { import -window root "$out/$1.png"; echo "screenshot $1.png"; }
start() {  # start ALIAS-FOLDER: the tool with UserData on that folder
  printf '[UserData]\nPATH=%s\n' "$1" >"$work/aliases.ini"
  ZERV2HTM_ALIASES="$work/aliases.ini" QT_QPA_PLATFORM=xcb "$program" >>"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Zerv2HTM$' | head -n 1)
  sleep 1
}
button() {  # the centre of btnExport (352,248 75x25 in the client area)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 352 + 37)) $((Y + 248 + 12)) click 1
}
pick() {  # pick FOLDER-UNDER-/tmp in the open browser with the keyboard
  timeout 20 xdotool search --sync --onlyvisible --name '^Browse for Folder$' >/dev/null
  sleep 0.5
  xdotool type --delay 60 tmp
  xdotool key Right
  sleep 0.8
  xdotool key Down
  sleep 0.8
  xdotool type --delay 60 "$1"
  sleep 0.4
}
browser_open() { xdotool search --onlyvisible --name '^Browse for Folder$' >/dev/null 2>&1; }

# 1. The sample database into a new empty folder.
target=$(basename "$(mktemp -d /tmp/zerv-e2e-XXXXXX)")
start "$PWD/build/sample/UserData"
shot 01-window
button
sleep 1
shot 02-browser
pick "$target"
shot 03-browser-picked
xdotool key Return
sleep 2
shot 04-exported
ls -l "/tmp/$target"

# 2. The same folder again, by the access key: refused.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key alt+e
pick "$target"
xdotool key Return
sleep 1
shot 05-refused
xdotool key Return
sleep 0.5

# 3. Escape in the browser.
button
sleep 1
browser_open && echo "browser shown"
xdotool key Escape
sleep 0.5
browser_open && echo "browser still shown after Escape" || echo "browser gone after Escape"
shot 06-after-escape
kill "$app"

# 4. A large table beside the sample tables; the window closed mid-way.
mkdir "$work/big"
cp build/sample/UserData/* "$work/big/"
build/tools/e2e/zerv_bigtable "$work/big" "$rows"
big=$(basename "$(mktemp -d /tmp/zerv-e2e-XXXXXX)")
start "$work/big"
button
pick "$big"
xdotool key Return
sleep 1.5
shot 07-progress
kill -0 "$app" 2>/dev/null && echo "the export was still running at 07-progress"
"$work/wm-close" "$window"
sleep 0.5
shot 08-after-close-request
while kill -0 "$app" 2>/dev/null; do sleep 0.2; done
echo "the program ended after the export"
ls -l "/tmp/$big"
tail -c 30 "/tmp/$big/BIG.htm" | od -c | tail -n 3

# 5. The documents in Chromium.
if command -v chromium >/dev/null; then
  # Chromium refuses to start as root without --no-sandbox; users keep their sandbox.
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  for doc in "/tmp/$target"/*.htm; do
    name=$(basename "$doc" .htm)
    timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync "${sandbox[@]}" --user-data-dir="$work/chromium" \
      --screenshot="$out/chromium-$name.png" --window-size=1200,900 "file://$doc" >/dev/null 2>&1 || true
    echo "chromium-$name.png"
  done
fi
rm -rf "/tmp/$target" "/tmp/$big"
echo "screenshots in $out"
