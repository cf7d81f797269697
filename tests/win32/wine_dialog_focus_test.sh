#!/usr/bin/env bash
# wine_dialog_focus_test.sh WINE_RUN MIVO_WIN_EXE DRIVER_EXE SHOTS: mivo-win.exe
# --demo under Wine on a virtual X display with a window manager: the first
# Save As (the ROM dump's) opens in Documents, not in the program's folder;
# About, the question before a send to RAM: and the Align dialog belong to the
# main window, the Align dialog's box to that dialog; after each, the
# keyboard is back on the main window's list. Screenshots of each in SHOTS.
set -euo pipefail
wine_run=$1
program=$2
driver=$3
shots=$4

. "$(dirname "$0")/virtual_display.sh"
work=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
trap stop_window_test EXIT
fail() {
  echo "wine dialog focus: $*" >&2
  exit 1
}
seen() { grep -qF -- "$1" "$work/seen" || { cat "$work/seen" >&2; fail "$2"; }; }
shot() {
  sleep 0.5
  import -window root "$shots/$1.png" || fail "no screenshot $1"
}

start_virtual_display "$work" 800x600 || fail "no virtual X display"
start_window_manager || fail "no window manager"
mkdir -p "$shots"

"$wine_run" "$program" --demo </dev/null >"$work/program.out" 2>&1 &
program_pid=$!
main='VODORARAVAVIRI(v0.5)-'
drive find command 2 row DH0: focus list

# The first Save As: Documents, the ROM's name proposed.
drive command 40007 owner "Save As"
seen "owner: $main" "the Save As chooser does not belong to the main window"
shot first-save-as
drive press "Save As" 2 gone "Save As" focus list

drive command 40001 owner "A propos"
seen "owner: $main" "About does not belong to the main window"
shot about
drive press "A propos" 1 gone "A propos" focus list
shot after-about

# No Amiga path shown: Send "File..." asks first; No ends the command.
drive command 40003 owner "SENDING TO THE RAM: ?"
seen "owner: $main" "the question does not belong to the main window"
shot question-send-to-ram
drive press "SENDING TO THE RAM: ?" 7 gone "SENDING TO THE RAM: ?" focus list

# OK without files: the box belongs to the Align dialog.
align='Align Executable Amiga for serial sending'
drive command 40018 owner "$align"
seen "owner: $main" "the Align dialog does not belong to the main window"
drive press "$align" 1 owner Error
seen "owner: $align" "the Align dialog's box does not belong to the dialog"
shot align-box
drive press Error 1 gone Error
# Whether the dialog stays for another try or has closed: it goes.
"$wine_run" "$driver" press "$align" 2 </dev/null >/dev/null 2>&1 || true
drive gone "$align" focus list
shot after-align

drive keys ctrl+q
code=0
wait "$program_pid" || code=$?
program_pid=
[ "$code" -eq 0 ] || fail "mivo-win.exe ended with $code"
echo "wine dialog focus: the first Save As in Documents; the chooser, About, the question and" \
  "Align owned by the main window, Align's box by Align; the keyboard back on the list after each"
