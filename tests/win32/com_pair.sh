#!/usr/bin/env bash
# com_pair.sh start|stop PORTS: joins PORTS/com1 and PORTS/com2 (COM1 and COM2
# under Wine) as the two ends of one null-modem cable: two pseudo-terminals
# with a relay between them.
set -euo pipefail
action=$1
ports=$2
pidfile=$ports/com-pair.pid
case $action in
  start)
    mkdir -p "$ports"
    if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
      kill "$(cat "$pidfile")"
    fi
    rm -f "$ports/com1" "$ports/com2"
    setsid socat pty,rawer,link="$ports/com1" pty,rawer,link="$ports/com2" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
      [ -e "$ports/com1" ] && [ -e "$ports/com2" ] && exit 0
      sleep 0.05
    done
    echo "com_pair: socat did not make $ports/com1 and com2" >&2
    exit 1
    ;;
  stop)
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile" "$ports/com1" "$ports/com2"
    ;;
esac
