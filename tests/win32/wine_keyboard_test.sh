#!/usr/bin/env bash
# wine_keyboard_test.sh WINE_RUN MIVO_WIN_EXE DRIVER_EXE: mivo-win.exe --demo
# under Wine on a virtual X display with a window manager, used with the
# keyboard alone: Tab to Drive and Space, Shift+Tab back to the list, arrows
# and Enter into DH0: and S, Enter on a file receives it through the save
# chooser (which proposes its name), Backspace back up, F5 lists again, Alt+U
# is Update, Ctrl+R receives the selected file, Ctrl+Q ends the program. Tab
# goes round the list and the four buttons.
set -euo pipefail
wine_run=$1
program=$2
driver=$3

. "$(dirname "$0")/virtual_display.sh"
work=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
trap stop_window_test EXIT
fail() {
  echo "wine keyboard: $*" >&2
  exit 1
}

start_virtual_display "$work" 800x600 || fail "no virtual X display"
start_window_manager || fail "no window manager"

"$wine_run" "$program" --demo </dev/null >"$work/program.out" 2>&1 &
program_pid=$!


drive find focus list
# Tab goes round the list and the four buttons in their order.
drive keys tab focus 2 keys tab focus 3 keys tab focus 4 keys tab focus 5 keys tab focus list
drive keys shift+tab focus 5 keys tab focus list keys tab focus 2
drive keys space row DH0: row RAM:
drive keys shift+tab focus list
# The list is in the order DF0:, DH0:, RAM:; DH0: holds ReadMe.txt and S.
drive keys down,down,enter row "ReadMe.txt [FILE]" row S
drive keys down,down,enter row "Startup-Sequence [FILE]"
# Enter on a file receives it.
got=Z:$work/Startup-Sequence
drive keys down,enter save-as "${got//\//\\}"
grep -qx "proposed: Startup-Sequence" "$work/seen" || fail "Enter on a file proposes no name"
for _ in $(seq 100); do
  [ -s "$work/Startup-Sequence" ] && break
  sleep 0.1
done
grep -q "MivoTransPc" "$work/Startup-Sequence" 2>/dev/null || fail "Enter did not receive the file"
drive keys back row "ReadMe.txt [FILE]" row S
# The list emptied from outside: only a new listing fills it again.
drive clear keys f5 row "ReadMe.txt [FILE]" row S
drive clear keys alt+u row "ReadMe.txt [FILE]" focus 5

# Ctrl+R on the selected file: the save chooser, then the file arrives.
got=Z:$work/ReadMe.txt
# From Update, Tab goes round to the list.
drive keys tab focus list keys down,ctrl+r save-as "${got//\//\\}"
for _ in $(seq 100); do
  [ -s "$work/ReadMe.txt" ] && break
  sleep 0.1
done
grep -q "mivo --demo" "$work/ReadMe.txt" 2>/dev/null || fail "Ctrl+R did not receive ReadMe.txt"

drive keys ctrl+q
code=0
wait "$program_pid" || code=$?
program_pid=
[ "$code" -eq 0 ] || fail "mivo-win.exe ended with $code"
echo "wine keyboard: Tab, Space, Enter, Backspace, F5, Alt+U, Ctrl+R and Ctrl+Q all as expected"
