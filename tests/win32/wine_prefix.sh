#!/usr/bin/env bash
# wine_prefix.sh PREFIX PORTS: makes the Wine prefix PREFIX once (a few
# seconds), with COM1 to COM4 and COM7 (a USB adapter's kind of number)
# mapped to the fixed links PORTS/com1..com4 and PORTS/com7, which the tests
# point at pseudo-terminals, and no window manager waits. mivo-win.exe alone
# runs managed by the window manager, which its tests start (openbox): its
# windows get frames and the window manager's close.
# A prefix made before the 32-bit Wine was installed (which the installer
# needs) no longer starts any program: it is made again.
set -euo pipefail
prefix=$1
ports=$2
# What the prefix was made with: the 32-bit loader or not.
com_ports="1 2 3 4 7"
if [ -x /usr/lib/wine/wine ]; then made_with=wine32; else made_with=wine64-only; fi
made_with="$made_with, COM $com_ports, mivo-win.exe managed"
ready() { [ "$(cat "$prefix/.mivo-ready" 2>/dev/null)" = "$made_with" ]; }
ready && exit 0
mkdir -p "$(dirname "$prefix")" "$ports"
exec 9>"$prefix.lock"
flock 9
ready && exit 0
if [ -d "$prefix" ]; then
  WINEPREFIX=$prefix wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$prefix"
fi
export WINEPREFIX=$prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
quiet() { "$@" </dev/null >/dev/null 2>&1; }
quiet wineboot --init
for n in $com_ports; do
  quiet wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$ports/com$n" /f
done
# Without a window manager Wine waits 2 s whenever a dialog closes.
quiet wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f
quiet wine reg add 'HKCU\Software\Wine\AppDefaults\mivo-win.exe\X11 Driver' /v Managed \
  /t REG_SZ /d Y /f
# The COM mapping takes effect when the server starts again.
quiet wineserver -k || true
echo "$made_with" >"$prefix/.mivo-ready"
