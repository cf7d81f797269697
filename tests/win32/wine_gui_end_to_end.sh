#!/usr/bin/env bash
# wine_gui_end_to_end.sh WINE_RUN MIVO_WIN_EXE DRIVER_EXE SIM PORTS SHOTS: mivo-win.exe
# under Wine on a virtual X display with a window manager (openbox), on COM3
# served by the Linux simulated Amiga, used as a user would:
# - Drive lists the volumes, the status bar shows the port, its rate and the
#   link; a ROM dump runs behind the progress dialog and arrives byte-identical;
# - the dead end of a moved rate and its way back: Properties moves both ends to
#   19,200 baud, Serial port to COM4 (which does not open) says so and keeps
#   the old port at its rate, Drive still lists; Serial port to COM7 (the same
#   Amiga, opened at 9,600) offers the rate search, which finds 19,200;
# - a Cancel stops a dump and leaves the file alone;
# - Receive... of a folder says what to select; a file with spaces in its name
#   is received; a file gone from the Amiga says why in a box; Update brings
#   the listing back;
# - three files selected are received through the row menu into a chosen
#   folder, with a summary;
# - a folder and a file with Latin-1 names: a double-click opens the folder
#   (its name in the title and the status bar), a double-click on the file
#   receives it under its own name;
# - the window manager's close during a dump ends the program with exit code 0
#   and the old local file it was to replace intact.
# Screenshots of each step's window and box go into SHOTS.
set -euo pipefail
wine_run=$1
program=$2
driver=$3
sim=$4
ports=$5
shots=$6

. "$(dirname "$0")/sim_on_com3.sh"
. "$(dirname "$0")/virtual_display.sh"
work=$(mktemp -d)
xvfb_pid=
wm_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  stop_sim_on_com3
  rm -f "$ports/com7"
  stop_window_test
}
trap cleanup EXIT
fail() {
  echo "wine gui end to end: $*" >&2
  exit 1
}
# Names beyond ASCII reach the Windows programs as UTF-8.
export LC_ALL=C.UTF-8

start_virtual_display "$work" 800x600 || fail "no virtual X display"
start_window_manager || fail "no window manager"

mkdir -p "$work/dh0" "$work/pc" "$work/pc/many" "$shots" "$ports"
head -c 524288 /dev/urandom >"$work/rom.bin"
head -c 901120 /dev/urandom >"$work/df0.adf"
echo "a file on the simulated Amiga" >"$work/dh0/ReadMe.txt"
echo "a name with a space" >"$work/dh0/My File.txt"
head -c 3000 /dev/urandom >"$work/dh0/one.txt"
head -c 5000 /dev/urandom >"$work/dh0/two.txt"
echo "soon gone" >"$work/dh0/gone.txt"
# Latin-1 names, as the Amiga has them: the bytes 0xE9 for "é".
latin1_folder="$work/dh0/Donn"$'\xe9'"es"
mkdir "$latin1_folder"
echo "un caf"$'\xe9'", s'il vous pla"$'\xee'"t" >"$latin1_folder/caf"$'\xe9'".txt"
# A pause in the middle of the ROM keeps the progress dialog up for its picture.
start_sim_on_com3 "$sim" "$ports" --volume "DH0=$work/dh0" --rom "$work/rom.bin" \
  --adf "$work/df0.adf" --stall-after 64 --stall-ms 4000

"$wine_run" "$program" --port COM3 </dev/null >"$work/program.out" 2>&1 &
program_pid=$!

seen() { grep -qF -- "$1" "$work/seen" || { cat "$work/seen" >&2; fail "$2"; }; }
shot() { import -window root "$shots/$1.png" || fail "no screenshot $1"; }
# Waits for a local file to be complete, then compares it.
arrived() {
  for _ in $(seq 100); do
    cmp -s "$1" "$2" && return 0
    sleep 0.1
  done
  fail "$3"
}
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }

drive find command 2 row DH0: status connected
seen "status: COM3 | 9600 baud | connected | volumes" "the status bar does not show the port, rate and link"
shot main-window-listing

drive command 40007 save-as "$(windows_path "$work/pc/k.rom")" window "Operation en cours..."
seen "proposed: kickstart.rom" "the ROM's chooser does not propose kickstart.rom"
sleep 0.5
shot progress-dialog
drive gone "Operation en cours..."
cmp -s "$work/rom.bin" "$work/pc/k.rom" || fail "the ROM dump differs"

# Properties to 19,200: both ends move.
drive command 40008 window Properties choose Properties 1005 "19200 baud"
shot properties-dialog
drive press Properties 1 gone Properties command 2 row DH0: status "19200 baud"
# Serial port to COM4, which does not open: the box says so and the link stays.
drive command 40017 window "Change Port (Current:COM3)" choose "Change Port (Current:COM3)" 1004 \
  "COM 4" press "Change Port (Current:COM3)" 1 text "MIVO AMIGA TRANSFERT"
seen "Invalid Port, sorry." "no Invalid Port box"
seen "The link stays on COM3 at 19200 baud." "the box does not say where the link stays"
shot invalid-port
drive press "MIVO AMIGA TRANSFERT" 1 gone "MIVO AMIGA TRANSFERT"
drive clear command 2 row DH0: status "19200 baud"

# The same Amiga behind COM7, a USB adapter's kind of number: the Serial port
# dialog offers it after COM1 to COM5; it opens at 9,600 while the Amiga
# listens at 19,200, and the way back is the rate search.
ln -sfn "$(head -n 1 "$work/device")" "$ports/com7"
drive command 40017 window "Change Port (Current:COM3)" choose "Change Port (Current:COM3)" 1004 COM7
shot serial-port-dialog
drive press "Change Port (Current:COM3)" 1 gone "Change Port (Current:COM3)"
rm -f "$ports/com3"
drive clear command 2 text "Connection Error"
seen "No answer from the Amiga on COM7 at 9600 baud" "the not-connected box names no port or rate"
seen "Search the other baud rates for the Amiga?" "the not-connected box offers no rate search"
shot rate-search-offer
drive yes-to "Connection Error" text "Baud Rate"
seen "The Amiga answers at 19200 baud. Use it?" "the rate search did not find 19200"
shot rate-found
drive yes-to "Baud Rate" row DH0: status "19200 baud" status connected
drive command 40017 window "Change Port (Current:COM7)" press "Change Port (Current:COM7)" 2 \
  gone "Change Port (Current:COM7)"

# Free Test...: after SENT a line says what went; closing it puts the rate back.
drive command 40019 window "Change Port (Current:COM7)" press "Change Port (Current:COM7)" 3
sleep 0.3
shot free-test-sent
drive press "Change Port (Current:COM7)" 1 gone "Change Port (Current:COM7)" \
  command 2 row DH0: status "19200 baud"

# Cancel: the dialog goes at once, the job writes its cancel row, nothing
# takes the chosen file's name.
drive command 40007 save-as "$(windows_path "$work/pc/cancelled.rom")" \
  window "Operation en cours..." press "Operation en cours..." 2 gone "Operation en cours..."
for _ in $(seq 100); do
  drive rows 1
  grep -q '^row: CANCEL' "$work/seen" && break
  sleep 0.1
done
seen "row: CANCEL" "no cancel row after Cancel"
[ ! -e "$work/pc/cancelled.rom" ] || fail "a cancelled dump left the chosen file"

# Into DH0: with the mouse; Receive... of a folder says what to select.
drive command 2 double-click DH0: row "My File.txt [FILE]" title "VODORARAVAVIRI(v0.5)-DH0:"
drive unselect select "Donn"$'\xc3\xa9'"es" command 4 text Receive
seen "is a folder. Double-click it (or press Enter) to open it" "Receive... of a folder is silent"
shot receive-a-folder
drive press Receive 1 gone Receive

# A name with a space in it.
drive unselect select "My File.txt [FILE]" command 4 save-as "$(windows_path "$work/pc/My File.txt")"
seen "proposed: My File.txt" "Receive... does not propose the file's own name"
arrived "$work/dh0/My File.txt" "$work/pc/My File.txt" "a name with a space was not received"

# A file gone from the Amiga since the listing: the box says why.
drive command 5 row "gone.txt [FILE]"
rm "$work/dh0/gone.txt"
drive unselect select "gone.txt [FILE]" command 4 save-as "$(windows_path "$work/pc/gone.txt")" \
  text "Transfer failed"
seen "The Amiga refused to send DH0:gone.txt." "a refused receive is silent"
shot refused-receive
drive press "Transfer failed" 1 gone "Transfer failed"
[ ! -e "$work/pc/gone.txt" ] || fail "a refused receive left a file"

# Three files through the row menu into one folder.
drive command 5 row "one.txt [FILE]" unselect select "one.txt [FILE]" select "two.txt [FILE]" \
  select "My File.txt [FILE]" right-click "two.txt [FILE]" menu
seen "menu shown" "no row menu"
shot row-menu
drive keys r save-as "$(windows_path "$work/pc/many")" text Receive
seen "3 of 3 files received into Z:" "no summary of the three files"
shot received-summary
drive press Receive 1 gone Receive
for name in one.txt two.txt "My File.txt"; do
  cmp -s "$work/dh0/$name" "$work/pc/many/$name" || fail "$name differs after the receive of three"
done

# Latin-1: the folder opens with a double-click, its name in the title and
# the status bar; a double-click on the file receives it under its own name.
drive command 5 double-click "Donn"$'\xc3\xa9'"es" title "VODORARAVAVIRI(v0.5)-DH0:Donn"$'\xc3\xa9'"es" \
  row "caf"$'\xc3\xa9'".txt [FILE]" status "DH0:Donn"$'\xc3\xa9'"es"
shot latin1-folder
drive double-click "caf"$'\xc3\xa9'".txt [FILE]" save-as "$(windows_path "$work/pc/caf"$'\xc3\xa9'".txt")"
seen "proposed: caf"$'\xc3\xa9'".txt" "the Latin-1 file is not proposed under its own name"
arrived "$latin1_folder/caf"$'\xe9'".txt" "$work/pc/caf"$'\xc3\xa9'".txt" \
  "the Latin-1 file did not arrive"

# The window manager's close during a dump that would replace a file: the
# job is cancelled, the program ends, the old file stays as it was.
echo "the old local file" >"$work/pc/closed.rom"
cp "$work/pc/closed.rom" "$work/closed-before"
# (Wine's chooser asks whether to replace the file in a box it titles "Error".)
drive command 40007 save-as "$(windows_path "$work/pc/closed.rom")" yes-to "*" \
  window "Operation en cours..."
wmctrl -c "VODORARAVAVIRI" || fail "the window manager found no main window to close"
code=0
for _ in $(seq 200); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the window manager's close did not end mivo-win.exe"
wait "$program_pid" || code=$?
program_pid=
[ "$code" -eq 0 ] || fail "mivo-win.exe ended with $code"
cmp -s "$work/closed-before" "$work/pc/closed.rom" || fail "the close during the dump changed the old file"
# What had come is kept beside it (closed.rom.part), the ROM's first bytes.
if [ -e "$work/pc/closed.rom.part" ]; then
  cmp -s -n "$(stat -c %s "$work/pc/closed.rom.part")" "$work/pc/closed.rom.part" "$work/rom.bin" ||
    fail "the part kept after the close is not the ROM's beginning"
fi
echo "wine gui end to end: listing, status bar, ROM dump, the way back from a moved rate, Cancel," \
  "receives of a named file, a folder, a gone file, three files and a Latin-1 file, and the close"
