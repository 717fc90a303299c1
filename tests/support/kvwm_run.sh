#!/usr/bin/env bash
# Runs a test program under an X server and a window manager of its own: Xvfb on a free display
# (chosen by the server itself, so parallel runs never collide) and openbox; the program runs on
# the xcb platform. Both are stopped afterwards, whatever the program's result.
# Usage: kvwm_run.sh <test program> [arguments...]
set -u

for tool in Xvfb openbox xprop xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "kvwm_run: $tool is not installed (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kvwm.XXXXXX")
xpid=""
wmpid=""
stop() {
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  rm -rf "$work"
}
trap stop EXIT

# Starts Xvfb and openbox; returns non-zero when either does not come up.
start_x() {
  : >"$work/display"
  # The server writes its display number to the descriptor once it accepts connections.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xpid=$!
  for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05
  done
  display=$(head -n 1 "$work/display" 2>/dev/null | tr -dc '0-9')
  if [ -z "$display" ]; then
    echo "kvwm_run: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$display"

  HOME="$work" XDG_CONFIG_HOME="$work/config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wmpid=$!
  # The window manager is there once it has named itself on the root window.
  for _ in $(seq 1 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wmpid" 2>/dev/null || break
    sleep 0.05
  done
  if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "kvwm_run: openbox did not start on $DISPLAY" >&2
    cat "$work/openbox.log" "$work/xvfb.log" >&2
    return 1
  fi
}

# On a busy machine a server can fail to come up: the pair is started afresh, three times at most.
started=""
for _ in 1 2 3; do
  if start_x; then
    started=1
    break
  fi
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null && wait "$wmpid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  wmpid=""
  xpid=""
done
[ -n "$started" ] || exit 1

export QT_QPA_PLATFORM=xcb
# A test may hold the window manager for a moment (as a busy one is slow to act) and let it go.
export KV_WM_PID=$wmpid
"$@"
rc=$?
exit $rc
