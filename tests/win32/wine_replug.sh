#!/usr/bin/env bash
# wine_replug.sh WINE_RUN MIVO_WIN_EXE DRIVER_EXE SIM PORTS SHOTS: mivo-win.exe
# under Wine on COM3, whose adapter is "pulled" (the simulated Amiga behind
# the pseudo-terminal ends and the device path is removed) and "plugged back"
# (a new one behind the same path), as a user does with a USB serial adapter:
# - between commands: Update says no serial port is open and the status bar
#   says so; once it is back, Drive lists again without a restart;
# - pulled and plugged back with no command between: choosing the same port
#   in Serial.... opens it again, and Drive lists;
# - during a receive: the transfer ends as a line gone, the local file it was
#   to replace stays as it was; during a send likewise; and once it is back
#   Drive lists again.
# Screenshots of the boxes go into SHOTS.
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
  stop_sim_on_com3
  stop_window_test
}
trap cleanup EXIT
fail() {
  echo "wine replug: $*" >&2
  exit 1
}

start_virtual_display "$work" 800x600 || fail "no virtual X display"
start_window_manager || fail "no window manager"

mkdir -p "$work/dh0" "$work/pc" "$shots" "$ports"
head -c 20000 /dev/urandom >"$work/dh0/big.bin"
plug_in() { start_sim_on_com3 "$sim" "$ports" --volume "DH0=$work/dh0" "$@"; }
pull() {
  stop_sim_on_com3
  sim_pid=
  [ ! -e "$ports/com3" ] || fail "the device path is still there after the pull"
}
seen() { grep -qF -- "$1" "$work/seen" || { cat "$work/seen" >&2; fail "$2"; }; }
shot() { import -window root "$shots/$1.png" || fail "no screenshot $1"; }
windows_path() { local path="Z:$1"; echo "${path//\//\\}"; }

plug_in
"$wine_run" "$program" --port COM3 </dev/null >"$work/program.out" 2>&1 &
program_pid=$!
drive find command 2 row DH0: status connected

# Pulled between commands.
pull
drive command 5 text "Connection Error"
seen "No serial port is open (COM3" "Update after the pull does not say the port is gone"
shot replug-pulled
drive press "Connection Error" 1 gone "Connection Error" status "no serial port"
# Plugged back: the next command opens the same port again.
plug_in
drive clear command 2 row DH0: status connected status "9600 baud"

# Pulled and plugged back with no command between: the handle the program
# holds is dead; the same port chosen in Serial.... is opened again, not yet
# tried, and the next command finds the Amiga there. From here on the Amiga
# falls silent after three blocks of a transfer: the pull comes during it.
pull
plug_in --stall-after 3 --stall-ms 60000
serial="Change Port (Current:COM3)"
drive command 40017 window "$serial" choose "$serial" 1004 "COM 3" press "$serial" 1 gone "$serial" \
  status "not tried yet"
drive clear command 2 row DH0: status connected

# Pulled during a receive that would replace a file.
echo "the old local file" >"$work/pc/big.bin"
cp "$work/pc/big.bin" "$work/old"
drive double-click DH0: row "big.bin [FILE]" unselect select "big.bin [FILE]" command 4 \
  save-as "$(windows_path "$work/pc/big.bin")" yes-to "*" window "Operation en cours..."
for _ in $(seq 100); do
  drive rows 2
  grep -q "^row: 3072 octets recu" "$work/seen" && break
  sleep 0.1
done
seen "row: 3072 octets recu" "the receive did not get its first blocks"
pull
drive text "Transfer failed"
seen "FAILED: the serial line went away" "the box of the receive does not say the line went away"
shot replug-pulled-during-receive
drive press "Transfer failed" 1 gone "Transfer failed" status "line gone"
cmp -s "$work/old" "$work/pc/big.bin" || fail "the pull during the receive changed the old file"

# Pulled during a send into DH0:.
plug_in --stall-after 3 --stall-ms 60000
head -c 20000 /dev/urandom >"$work/pc/sent.bin"
drive clear command 2 row DH0: double-click DH0: row "big.bin [FILE]" \
  command 40003 save-as "$(windows_path "$work/pc/sent.bin")" window "Operation en cours..."
for _ in $(seq 100); do
  drive rows 2
  grep -q "^row: 3072 octets envoyes" "$work/seen" && break
  sleep 0.1
done
seen "row: 3072 octets envoyes" "the send did not get its first blocks out"
pull
drive text "Transfer failed"
seen "FAILED: the serial line went away" "the box of the send does not say the line went away"
drive press "Transfer failed" 1 gone "Transfer failed" status "line gone"
plug_in
drive clear command 2 row DH0: status connected double-click DH0: row "big.bin [FILE]"
echo "wine replug: pulled and plugged back between commands, with Serial...., and during a receive" \
  "and a send"
