# Sourced by the Wine tests that show windows: a virtual X display of their own.
#   start_virtual_display FOLDER [WIDTHxHEIGHT]   exports DISPLAY, sets xvfb_pid
# (the caller's cleanup kills it); fails when no display comes up.
start_virtual_display() {
  local folder=$1 size=${2:-1024x768}
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$folder/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$folder/display" ] && break
    sleep 0.05
  done
  [ -s "$folder/display" ] || return 1
  export DISPLAY=:$(cat "$folder/display")
}

# Wine's display DPI in $WINEPREFIX (96, 120, 144, 192: 100 % to 200 %); the
# prefix's Wine server ends, so that the next program starts one at that DPI.
set_display_dpi() {
  [ -d "$WINEPREFIX" ] || return 0
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
    </dev/null >/dev/null 2>&1
  wineserver -k </dev/null >/dev/null 2>&1 || true
}

# A window manager on the display (openbox), as on a desktop: the windows get
# frames with a close box, and the window manager's close reaches mivo-win.exe,
# which runs managed (wine_prefix.sh). Sets wm_pid (the caller's cleanup
# kills it); fails when it does not come up.
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 200); do
    wmctrl -m >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

# Runs the window driver's steps ("$wine_run" "$driver", set by the caller);
# what it printed, without Windows line ends, in $work/seen. A step that
# fails ends the test through the caller's fail.
drive() {
  "$wine_run" "$driver" "$@" </dev/null | tr -d '\r' >"$work/seen" || {
    cat "$work/seen" >&2
    fail "$*"
  }
}

# What a window test started, ended at its exit: the program ($program_pid),
# the window manager ($wm_pid) and the display ($xvfb_pid), and its scratch
# folder ($work). A test with more to undo calls stop_window_test from its own
# cleanup.
stop_window_test() {
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
