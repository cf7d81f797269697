# Sourced by the Wine end-to-end scripts: the Linux simulated Amiga serving
# COM3 under Wine, its files in "$work" (the caller's temporary folder).
#   start_sim_on_com3 SIM PORTS [SIM OPTIONS...]   sets sim_pid
# The caller's cleanup runs stop_sim_on_com3. Needs fail() from the caller.

wait_for_file() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

start_sim_on_com3() {
  local sim=$1
  local ports=$2
  shift 2
  com3_link=$ports/com3
  "$sim" --path-file "$work/device" "$@" >/dev/null 2>&1 &
  sim_pid=$!
  wait_for_file "$work/device" || fail "the simulated Amiga gave no device"
  mkdir -p "$ports"
  ln -sfn "$(head -n 1 "$work/device")" "$com3_link"
}

stop_sim_on_com3() {
  if [ -n "${sim_pid:-}" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  [ -n "${com3_link:-}" ] && rm -f "$com3_link"
  return 0
}
