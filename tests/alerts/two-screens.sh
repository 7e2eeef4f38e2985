#!/usr/bin/env bash
# Runs a command on a private Xvfb display with two screens (two X screens of 1280x800, each of which Qt
# reports as one QScreen), so that band windows can be checked on more than one screen.
#   two-screens.sh COMMAND [ARGS...]
set -uo pipefail
state=$(mktemp -d /tmp/hkw-xvfb.XXXXXX)
Xvfb -displayfd 5 -screen 0 1280x800x24 -screen 1 1280x800x24 -nolisten tcp 5>"$state/display" 2>"$state/log" &
server=$!
for _ in $(seq 1 100); do [ -s "$state/display" ] && break; sleep 0.05; done
if [ ! -s "$state/display" ]; then
  echo "two-screens: Xvfb did not start" >&2
  cat "$state/log" >&2
  kill "$server" 2>/dev/null
  rm -rf "$state"
  exit 1
fi
export DISPLAY=":$(cat "$state/display")"
export QT_QPA_PLATFORM=xcb
"$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$state"
exit $rc
