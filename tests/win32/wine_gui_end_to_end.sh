#!/usr/bin/env bash
# wine_gui_end_to_end.sh WINE_RUN MIVO_WIN_EXE DRIVER_EXE SIM PORTS SHOTS: mivo-win.exe
# under Wine on a virtual X display, on COM3 served by the Linux simulated
# Amiga: the main window is found, Drive lists the volumes, a ROM dump runs
# behind the progress dialog and arrives byte-identical, the Properties
# dialog opens and closes, the Serial port dialog moves the window to COM7
# (the same Amiga) and Drive lists through it, a Cancel stops a dump and
# leaves the file alone,
# and closing the window during a dump ends the program with exit code 0.
# Screenshots of the three go into SHOTS.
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
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  stop_sim_on_com3
  rm -f "$ports/com7"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "wine gui end to end: $*" >&2
  exit 1
}

start_virtual_display "$work" 800x600 || fail "no virtual X display"

mkdir -p "$work/dh0" "$work/pc" "$shots" "$ports"
head -c 524288 /dev/urandom >"$work/rom.bin"
head -c 901120 /dev/urandom >"$work/df0.adf"
echo "a file on the simulated Amiga" >"$work/dh0/ReadMe.txt"
# A pause in the middle of the ROM keeps the progress dialog up for its picture.
start_sim_on_com3 "$sim" "$ports" --volume "DH0=$work/dh0" --rom "$work/rom.bin" \
  --adf "$work/df0.adf" --stall-after 64 --stall-ms 4000

"$wine_run" "$program" --port COM3 </dev/null >"$work/program.out" 2>&1 &
program_pid=$!

drive() { "$wine_run" "$driver" "$@" </dev/null; }
shot() { import -window root "$shots/$1.png" || fail "no screenshot $1"; }

drive find || fail "the main window did not appear"
drive command 2 rows 2 | tee "$work/rows"
grep -qx 'row: DH0:' <(tr -d '\r' <"$work/rows") || fail "Drive did not list DH0:"
shot main-window-listing

rom=Z:$work/pc/k.rom
drive command 40007 save-as "${rom//\//\\}" window "Operation en cours..." ||
  fail "the progress dialog did not show"
sleep 0.5
shot progress-dialog
drive gone "Operation en cours..." || fail "the progress dialog did not close"
cmp -s "$work/rom.bin" "$work/pc/k.rom" || fail "the ROM dump differs"

drive command 40008 window Properties || fail "the Properties dialog did not open"
sleep 0.3
shot properties-dialog
drive press Properties 2 gone Properties || fail "the Properties dialog did not close"

# The same Amiga behind COM7, a USB adapter's kind of number: the Serial port
# dialog (--port COM3 plays COM1) offers it after COM1 to COM5, and with COM3
# gone the listing comes through COM7.
ln -sfn "$(head -n 1 "$work/device")" "$ports/com7"
drive command 40017 window "Change Port (Current:COM1)" choose "Change Port (Current:COM1)" 1004 COM7 \
  >"$work/rows" || { cat "$work/rows"; fail "the Serial port dialog does not offer COM7"; }
shot serial-port-dialog
drive press "Change Port (Current:COM1)" 1 gone "Change Port (Current:COM1)" ||
  fail "the Serial port dialog did not close"
rm -f "$ports/com3"
drive clear command 2 row DH0: || fail "Drive on COM7 did not list the volumes"
drive command 40017 window "Change Port (Current:COM7)" press "Change Port (Current:COM7)" 2 \
  gone "Change Port (Current:COM7)" || fail "the window is not on COM7"

# Cancel (on COM7 now): the dialog goes at once, the job writes its cancel row, nothing
# takes the chosen file's name.
rom=Z:$work/pc/cancelled.rom
drive command 40007 save-as "${rom//\//\\}" window "Operation en cours..." \
  press "Operation en cours..." 2 gone "Operation en cours..." || fail "Cancel did not end the dialog"
for _ in $(seq 100); do
  drive rows 1 | tr -d '\r' >"$work/rows"
  grep -q '^row: CANCEL' "$work/rows" && break
  sleep 0.1
done
grep -q '^row: CANCEL' "$work/rows" || fail "no cancel row after Cancel"
[ ! -e "$work/pc/cancelled.rom" ] || fail "a cancelled dump left the chosen file"

# Closing the window while a job runs cancels it and ends the program.
rom=Z:$work/pc/closed.rom
drive command 40007 save-as "${rom//\//\\}" window "Operation en cours..." close ||
  fail "the last transfer did not start"
code=0
wait "$program_pid" || code=$?
program_pid=
[ "$code" -eq 0 ] || fail "mivo-win.exe ended with $code"
echo "wine gui end to end: listing, ROM dump, Properties and close all as expected"
