#!/usr/bin/env bash
# Runs a test program on a private X server with a window manager, as on a desktop: Xvfb on a
# free display, openbox managing it, the program on Qt's xcb platform (xdotool sends its keys and
# clicks). A missing tool fails the test: scripts/setup installs them.
#
#   under_window_manager.sh TEST_PROGRAM [ARGS...]
set -euo pipefail
program=${1:?usage: under_window_manager.sh TEST_PROGRAM [ARGS...]}
shift
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs xvfb, openbox and xdotool)" >&2; exit 1; }
done

work=$(mktemp -d)
xpid="" wmpid=""
cleanup() {
  [ -z "$wmpid" ] || kill "$wmpid" 2>/dev/null || true
  [ -z "$xpid" ] || kill "$xpid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 20 s for a file with something in it, while the process that writes it runs.
await() {
  local file=$1 pid=$2
  for _ in $(seq 400); do
    [ -s "$file" ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# What it starts keeps its files here, never in the user's home: openbox writes its log into the
# cache folder and reads its settings from the config folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state"
mkdir -p "$HOME"

# The server takes a free display and writes its number.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xpid=$!
await "$work/display" "$xpid" || { echo "the X server did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -dc '0-9' <"$work/display")"

# openbox runs its start-up command once it manages the screen; its own default settings, not a
# user's.
openbox --sm-disable --startup "sh -c 'echo on >$work/managed'" >"$work/openbox.log" 2>&1 &
wmpid=$!
await "$work/managed" "$wmpid" || { echo "the window manager did not start:" >&2; cat "$work/openbox.log" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$program" "$@"
