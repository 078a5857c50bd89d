#!/usr/bin/env bash
# The main window's outer size on a real X server (Xvfb, 1920 x 1200): under
# openbox the frame (caption and borders included) is 783 x 540 and placed by
# the centring rule, at scale 1 and at QT_SCALE_FACTOR=2 (there in X pixels
# twice that, within one pixel where the scale does not divide the frame);
# the same under twm, which tells the frame only by framing the window;
# without a window manager the client area is 783 x 540.
#   OuterSize_xtest.sh PROGRAM
# Exits 77 (skipped) with a message where Xvfb, openbox, xdotool or xwininfo
# is missing. Ends only the processes it started.
set -uo pipefail
program=$1
for tool in Xvfb openbox xdotool xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/install-deps installs it)"; exit 77; }
done

# libxkbcommon-x11 (Qt's X11 keyboard) takes strndup() of names that are not
# NUL-terminated, which is correct, but which the sanitized build's strict
# string checks report as an overflow.
[[ -n ${ASAN_OPTIONS:-} ]] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"

work=$(mktemp -d)
pids=()
stop() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; pids=(); }
trap 'stop; rm -rf "$work"' EXIT
mkdir "$work/data"
printf '[UserData]\nPATH=%s\n' "$work/data" >"$work/aliases.ini"
failures=0

# -noreset: an X server resets itself when its last client leaves, and a
# client that connects meanwhile is refused; between two checks without a
# window manager nothing else holds a connection.
start_x() {
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$work/display")"
  for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
}

# start_wm PROPERTY COMMAND...: a window manager, ready once it has set
# PROPERTY on the root window (openbox its check window, twm its colours).
start_wm() {
  local ready=$1
  shift
  "$@" >"$work/wm.log" 2>&1 &
  wm=$!
  pids+=($wm)
  for _ in $(seq 100); do
    sleep 0.05
    xprop -root "$ready" 2>/dev/null | grep -q '=\|window id' && return
  done
  echo "$1 did not start"; cat "$work/wm.log"; exit 1
}
stop_wm() { kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null; }

# geometry WINDOW: "X Y WIDTH HEIGHT" of the window with its X border: the
# outer corner (xwininfo's absolute corner is that of the border) and size.
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
                           /Border width:/{b=$3} END{print x, y, w + 2 * b, h + 2 * b}'
}

# The window's top-level ancestor: the frame, where a window manager framed it.
outermost() {
  local window=$1 root parent
  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  while parent=$(xwininfo -tree -id "$window" | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p'); do
    [[ -z $parent || $parent == "$root" ]] && break
    window=$parent
  done
  echo "$window"
}

# check NAME SCALE WHICH X Y W H [SLACK]: the program's window (WHICH: client
# or frame) measured against the expected X pixels, each within SLACK.
check() {
  local name=$1 scale=$2 which=$3 slack=${8:-0}
  ZERV2HTM_ALIASES="$work/aliases.ini" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$program" >"$work/app.log" 2>&1 &
  local app=$!
  pids+=($app)
  # Searched again until it shows (30 s at most): a search stops with an X
  # error when a window it lists goes away meanwhile (the previous check's,
  # say, whose windows the server may still be destroying).
  local client=""
  for _ in $(seq 300); do
    client=$(xdotool search --onlyvisible --name '^Zerv2HTM$' 2>/dev/null | head -n 1)
    [[ -n $client ]] && break
    sleep 0.1
  done
  if [[ -z $client ]]; then
    echo "FAIL: $name: no window shown"
    cat "$work/app.log"
    failures=$((failures + 1))
    kill "$app" 2>/dev/null
    wait "$app" 2>/dev/null
    return
  fi
  local window=$client got="" last=""
  # The window manager may still be framing it: wait until two readings agree.
  for _ in $(seq 40); do
    sleep 0.15
    [[ $which == frame ]] && window=$(outermost "$client")
    got=$(geometry "$window")
    [[ $got == "$last" ]] && break
    last=$got
  done
  local expected="$4 $5 $6 $7" ok=1
  read -r gx gy gw gh <<<"$got"
  local e=($4 $5 $6 $7) g=($gx $gy $gw $gh)
  for i in 0 1 2 3; do
    local d=$((g[i] - e[i]))
    ((d < 0)) && d=$((-d))
    ((d > slack)) && ok=0
  done
  if ((ok)); then
    echo "PASS: $name: $which at $got (expected $expected)"
  else
    echo "FAIL: $name: $which at $got, expected $expected (within $slack)"
    xprop -id "$client" _NET_FRAME_EXTENTS WM_NORMAL_HINTS
    cat "$work/app.log"
    failures=$((failures + 1))
  fi
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
}

start_x
cases=0
# No window manager: nothing frames the window; the client area is the outer size.
check "no window manager" 1 client 568 330 783 540
check "no window manager, scale 2" 2 client 176 60 1566 1080
cases=$((cases + 2))
# openbox tells the frame before the map (_NET_REQUEST_FRAME_EXTENTS).
start_wm _NET_SUPPORTING_WM_CHECK openbox --sm-disable
check "openbox" 1 frame 568 330 783 540
check "openbox, scale 2" 2 frame 176 60 1566 1080 1
cases=$((cases + 2))
stop_wm
# twm follows no extended hints: the frame is measured once it is there.
if command -v twm >/dev/null; then
  start_wm _MIT_PRIORITY_COLORS twm
  check "twm" 1 frame 568 330 783 540
  check "twm, scale 2" 2 frame 176 60 1566 1080 1
  cases=$((cases + 2))
  stop_wm
else
  echo "SKIP: twm is not installed (tools/install-deps installs it): the frame measured after the map"
fi
echo "$((cases - failures)) passed, $failures failed"
((failures == 0))
