#!/usr/bin/env bash
# wine_dpi_layout.sh PREFIX PORTS TEST_EXE: the main window's layout test at
# 96, 120, 144 and 192 DPI (100, 125, 150 and 200 %): Wine's display DPI
# (LogPixels) set in the Wine prefix PREFIX, which only this test and the
# installer's use (its Wine server is started afresh for every DPI).
set -euo pipefail
prefix=$1
ports=$2
test_exe=$3

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  WINEPREFIX=$prefix wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d 96 /f </dev/null >/dev/null 2>&1 || true
  WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "wine dpi layout: $*" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || fail "no virtual X display"
export DISPLAY=:$(cat "$work/display")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
"$(dirname "$0")/wine_prefix.sh" "$prefix" "$ports"

for dpi in 96 120 144 192; do
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1
  wineserver -k </dev/null >/dev/null 2>&1 || true
  echo "== $dpi DPI"
  MIVO_EXPECTED_DPI=$dpi wine "$test_exe" </dev/null 2>&1 | tr -d '\r' >"$work/out" || {
    cat "$work/out"
    fail "the layout at $dpi DPI"
  }
  grep -E '^\[  (PASSED|FAILED) ' "$work/out"
done
echo "wine dpi layout: nothing clipped at 96, 120, 144 and 192 DPI"
