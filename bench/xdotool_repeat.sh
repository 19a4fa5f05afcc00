#!/bin/sh
# The repeat of the xbindkeys macro: "start STATE [xdotool delay options]" runs
# the gesture every STATE/interval milliseconds until "stop STATE".
set -u
action=$1
state=$2
shift 2

stop_loop() {
  if [ -f "$state/loop.pid" ]; then
    kill "$(cat "$state/loop.pid")" 2>/dev/null
    rm -f "$state/loop.pid"
  fi
}

case $action in
  start)
    stop_loop
    seconds=$(awk '{ printf "%.3f", $1 / 1000 }' "$state/interval")
    (
      while :; do
        sleep "$seconds"
        xdotool click "$@" 3 key "$@" Right Up Return Return
      done
    ) &
    echo $! >"$state/loop.pid"
    ;;
  stop)
    stop_loop
    ;;
esac
