#!/usr/bin/env bash
# Runs a program on this X display (xvfb-run's) under the openbox window
# manager, so that focus, the close box and dialogs behave as on a desktop,
# and stops the window manager afterwards. Without openbox the program runs
# alone, with MIVO_WINDOW_MANAGER unset (the tests that need one skip).
# with_window_manager.sh PROGRAM [ARGUMENTS...]
set -u
if ! command -v openbox >/dev/null || ! command -v wmctrl >/dev/null; then
  echo "with_window_manager.sh: no openbox or wmctrl (scripts/setup installs them)" >&2
  exec "$@"
fi
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
XDG_CONFIG_HOME=$config openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager has the display once it names itself.
for _ in $(seq 1 100); do
  wmctrl -m >/dev/null 2>&1 && break
  sleep 0.1
done
if ! wmctrl -m >/dev/null 2>&1; then
  echo "with_window_manager.sh: openbox did not start" >&2
  kill "$wm" 2>/dev/null
  exit 1
fi
MIVO_WINDOW_MANAGER=openbox "$@"
code=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $code
