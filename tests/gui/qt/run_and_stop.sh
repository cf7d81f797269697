#!/usr/bin/env bash
# Starts mivo-gui with the given options, lets it come up, stops it with
# SIGTERM as a session would, and checks that it ended by itself with 0.
set -u
program=$1
shift
"$program" "$@" &
pid=$!
sleep "${MIVO_STARTUP_SECONDS:-3}"
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "mivo-gui ended before it was stopped (exit $?)" >&2
  exit 1
fi
kill -TERM "$pid"
wait "$pid"
code=$?
if [ "$code" -ne 0 ]; then
  echo "mivo-gui ended with $code after SIGTERM" >&2
  exit 1
fi
echo "mivo-gui stopped cleanly"
