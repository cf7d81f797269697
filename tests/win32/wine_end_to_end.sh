#!/usr/bin/env bash
# wine_end_to_end.sh WINE_RUN MIVO_EXE SIM PORTS: the Windows mivo.exe under
# Wine on COM3, which the Linux simulated Amiga serves on a pseudo-terminal:
# probe, ROM dump, floppy read and write, and a file each way (one with a
# name outside the ANSI code page, one named by a Windows path), every file
# byte-identical, the progress without terminal escapes in a file. The same
# Amiga on COM7: "mivo.exe ports" lists it, --port COM7 reaches it.
set -euo pipefail
wine_run=$1
mivo=$2
sim=$3
ports=$4

. "$(dirname "$0")/sim_on_com3.sh"
work=$(mktemp -d)
cleanup() {
  stop_sim_on_com3
  rm -f "$ports/com7"
  [ -n "${drive_c_work:-}" ] && rm -rf "$drive_c_work"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "wine end to end: $*" >&2
  exit 1
}

mkdir -p "$work/dh0" "$work/ram" "$work/pc"
head -c 524288 /dev/urandom >"$work/rom.bin"
head -c 901120 /dev/urandom >"$work/df0.adf"
head -c 901120 /dev/urandom >"$work/pc/new.adf"
head -c 20000 /dev/urandom >"$work/dh0/from-amiga.bin"
head -c 12345 /dev/urandom >"$work/pc/to-amiga.bin"

start_sim_on_com3 "$sim" "$ports" --volume "DH0=$work/dh0" --volume "RAM=$work/ram" \
  --rom "$work/rom.bin" --adf "$work/df0.adf"

run() {
  echo "+ mivo.exe $*"
  "$wine_run" "$mivo" --port COM3 "$@" </dev/null
}
same() { cmp -s "$1" "$2" || fail "$3: $1 and $2 differ"; }

run probe || fail "probe"
run rom "$work/pc/k.rom" || fail "rom"
same "$work/rom.bin" "$work/pc/k.rom" "rom"
run read-disk "$work/pc/df0.adf" || fail "read-disk"
same "$work/df0.adf" "$work/pc/df0.adf" "read-disk"
run write-disk --yes "$work/pc/new.adf" || fail "write-disk"
same "$work/pc/new.adf" "$work/df0.adf" "write-disk"
name=$'\xd0\x94\xd0\xb8\xd1\x81\xd0\xba-\xc3\xa9t\xc3\xa9.bin'  # Диск-été.bin
run get DH0:from-amiga.bin "$work/pc/$name" || fail "get"
same "$work/dh0/from-amiga.bin" "$work/pc/$name" "get"
[ ! -e "$work/pc/$name.part" ] || fail "get left $name.part behind"
run put "$work/pc/to-amiga.bin" DH0: >"$work/put.out" || fail "put"
same "$work/pc/to-amiga.bin" "$work/dh0/to-amiga.bin" "put"
! grep -q $'\e' "$work/put.out" || fail "put wrote terminal escapes into a file"
# A file named as Windows names it: the Amiga gets its name alone.
drive_c_work=$("$wine_run" winepath -u 'C:\' </dev/null | tr -d '\r')mivo-e2e-$$
mkdir -p "$drive_c_work"
head -c 3000 /dev/urandom >"$drive_c_work/a.txt"
run put "C:\\mivo-e2e-$$\\a.txt" RAM: || fail "put C:\\...\\a.txt RAM:"
same "$drive_c_work/a.txt" "$work/ram/a.txt" "put C:\\...\\a.txt RAM:"
run volumes | tr -d '\r' | grep -qx 'DH0:' || fail "volumes does not list DH0:"

# The same Amiga behind COM7, a number a USB adapter gets.
ln -sfn "$(head -n 1 "$work/device")" "$ports/com7"
"$wine_run" "$mivo" ports </dev/null | tr -d '\r' >"$work/ports"
cat "$work/ports"
grep -qE '^COM3 .* free$' "$work/ports" || fail "mivo.exe ports does not show COM3 free"
grep -qE '^COM7 .* free$' "$work/ports" || fail "mivo.exe ports does not show COM7 free"
"$wine_run" "$mivo" --port COM7 probe </dev/null || fail "probe on COM7"
echo "wine end to end: all files byte-identical"

# The device goes away mid-transfer (the pseudo-terminal behind COM3 closes,
# as a pulled adapter): the transfer ends at once, not at the 10 s stall, and
# the old file stays.
stop_sim_on_com3
rm -f "$work/device"
start_sim_on_com3 "$sim" "$ports" --volume "DH0=$work/dh0" --hang-up-after 3
printf old >"$work/pc/old"
started=$(date +%s%N)
if run get DH0:from-amiga.bin "$work/pc/old" 2>"$work/gone.err"; then fail "a line gone mid-get exited 0"; fi
ended=$(date +%s%N)
grep -q "the serial line went away" "$work/gone.err" || fail "no line gone: $(cat "$work/gone.err")"
[ "$(cat "$work/pc/old")" = old ] || fail "the old file changed"
ms=$(((ended - started) / 1000000))
[ "$ms" -lt 5000 ] || fail "a line gone mid-get took $ms ms"
echo "wine end to end: a line gone mid-get ended after $ms ms"
