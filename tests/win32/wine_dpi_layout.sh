#!/usr/bin/env bash
# wine_dpi_layout.sh PREFIX PORTS TEST_EXE: the main window's layout test at
# 96, 120, 144 and 192 DPI (100, 125, 150 and 200 %): Wine's display DPI
# (LogPixels) set in the Wine prefix PREFIX, which only this test and the
# installer's use (its Wine server is started afresh for every DPI).
set -euo pipefail
prefix=$1
ports=$2
test_exe=$3

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
. "$(dirname "$0")/virtual_display.sh"
work=$(mktemp -d)
xvfb_pid=
cleanup() {
  set_display_dpi 96 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "wine dpi layout: $*" >&2
  exit 1
}

start_virtual_display "$work" || fail "no virtual X display"
"$(dirname "$0")/wine_prefix.sh" "$prefix" "$ports"

for dpi in 96 120 144 192; do
  set_display_dpi "$dpi"
  echo "== $dpi DPI"
  MIVO_EXPECTED_DPI=$dpi wine "$test_exe" </dev/null 2>&1 | tr -d '\r' >"$work/out" || {
    cat "$work/out"
    fail "the layout at $dpi DPI"
  }
  grep -E '^\[  (PASSED|FAILED) ' "$work/out"
done
echo "wine dpi layout: nothing clipped at 96, 120, 144 and 192 DPI"
