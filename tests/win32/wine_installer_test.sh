#!/usr/bin/env bash
# wine_installer_test.sh PREFIX PORTS INSTALLER ZIP DRIVER_EXE VERSION SHOTS: the
# release as a Windows user gets it, under Wine in the prefix PREFIX (which
# only this test and the DPI layout test use). The installer runs silently
# (/S): the files land in Program Files, the shortcuts in the Start menu, the
# folder on PATH; the installed mivo.exe tells its version, also by name in a
# new command prompt, and reaches the simulated Amiga; the installed
# mivo-win.exe --demo lists the volumes at 100 % and at 150 % (screenshots in
# SHOTS); the uninstaller, silent too, leaves nothing behind, PATH included.
# Then the zip: unpacked, its mivo.exe receives a file from the simulated
# Amiga, and its README-Windows.txt speaks of the zip's folder. Both programs
# need only Windows' own DLLs.
set -euo pipefail
prefix=$1
ports=$2
installer=$3
zip=$4
driver=$5
version=$6
shots=$7

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml="
. "$(dirname "$0")/virtual_display.sh"
work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  set_display_dpi 96 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "wine installer: $*" >&2
  exit 1
}

[ -f "$installer" ] && [ -f "$zip" ] || fail "no packages: scripts/build-windows makes them"
start_virtual_display "$work" || fail "no virtual X display"

drive_c=$prefix/drive_c
installed=$drive_c/Program\ Files/mivo
menus=("$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
       "$drive_c"/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs)
# A run that failed half-way may have left an installation: a new prefix then.
if [ -e "$installed" ]; then
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$prefix"
fi
"$(dirname "$0")/wine_prefix.sh" "$prefix" "$ports"
set_display_dpi 96
mkdir -p "$shots"

# As a user runs it: Enter through the welcome, the licence, the folder and
# the Start menu's folder to the components page, which offers the PATH,
# checked (its picture in SHOTS: installer-components.png); Escape and Yes
# leave without installing.
echo "+ $(basename "$installer"), up to its components page"
wine "$installer" </dev/null >/dev/null 2>&1 &
program_pid=$!
wine "$driver" window "mivo Setup" </dev/null >/dev/null 2>&1 || fail "the installer shows no window"
for page in welcome licence folder start-menu; do
  sleep 1.5
  xdotool key Return
done
sleep 1.5
import -window root "$work/screen.png" && convert "$work/screen.png" -trim +repage \
  "$shots/installer-components.png" || fail "no screenshot of the components page"
xdotool key Escape
sleep 1
xdotool key Return
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$program_pid" 2>/dev/null || true
wait "$program_pid" 2>/dev/null || true
program_pid=
[ ! -e "$installed" ] || fail "the installer left without installing installed anyway"

echo "+ $(basename "$installer") /S"
wine "$installer" /S </dev/null >/dev/null 2>&1 || fail "the installer failed"
for file in mivo.exe mivo-win.exe README.md LICENSE README-Windows.txt MivoTransPc Uninstall.exe \
    docs/design.md docs/mivo-gui.png; do
  [ -f "$installed/$file" ] || fail "no Program Files\\mivo\\$file after the install"
done
menu=${menus[0]}/mivo
for link in mivo.lnk "mivo demo.lnk" Uninstall.lnk; do
  [ -f "$menu/$link" ] || fail "no Start menu shortcut $link (for all users)"
done

mivo='C:\Program Files\mivo\mivo.exe'
[ "$(wine "$mivo" --version </dev/null | tr -d '\r')" = "mivo $version" ] ||
  fail "the installed mivo.exe --version is not mivo $version"
# The install put its folder on PATH: a command prompt started afterwards, in
# another folder, runs mivo.exe by name.
echo "+ cmd /c mivo.exe --version (in C:\)"
by_name=$(cd "$drive_c" && wine cmd /c 'cd /d C:\ && mivo.exe --version' </dev/null 2>&1 | tr -d '\r')
[ "$by_name" = "mivo $version" ] || fail "mivo.exe is not on PATH after the install: $by_name"
echo "$by_name"
grep -q 'C:\\Program Files\\mivo' "$installed/README-Windows.txt" &&
  grep -q 'on PATH' "$installed/README-Windows.txt" ||
  fail "the installed README-Windows.txt does not say where the programs are"
wine "$mivo" --demo probe </dev/null | tr -d '\r' | grep -qx 'CONT received' ||
  fail "the installed mivo.exe --demo probe"

# The installed window on the simulated Amiga at 100 % and 150 %.
for dpi in 96 144; do
  set_display_dpi "$dpi"
  wine 'C:\Program Files\mivo\mivo-win.exe' --demo </dev/null >"$work/window.out" 2>&1 &
  program_pid=$!
  # The title ends in "-" once the listing is over.
  wine "$driver" find command 2 row DF0: row DH0: row RAM: window 'VODORARAVAVIRI(v0.5)-' \
    </dev/null >"$work/seen" 2>&1 || {
    cat "$work/seen" >&2
    fail "the installed mivo-win.exe --demo did not list the volumes at $dpi DPI"
  }
  sleep 0.5
  import -window root "$work/screen.png" && convert "$work/screen.png" -trim +repage \
    "$shots/installed-$((dpi * 100 / 96))-percent.png" || fail "no screenshot at $dpi DPI"
  wine "$driver" close </dev/null >/dev/null 2>&1
  code=0
  wait "$program_pid" || code=$?
  program_pid=
  [ "$code" -eq 0 ] || fail "the installed mivo-win.exe ended with $code at $dpi DPI"
done
set_display_dpi 96

# The uninstaller starts a copy of itself and returns: its work shows when
# the folder is gone, the Start menu's last.
echo "+ Uninstall.exe /S"
wine 'C:\Program Files\mivo\Uninstall.exe' /S </dev/null >/dev/null 2>&1 ||
  fail "the uninstaller failed"
for _ in $(seq 600); do
  [ ! -e "$installed" ] && [ ! -e "$menu" ] && break
  sleep 0.1
done
[ ! -e "$installed" ] || fail "the uninstall left: $(ls "$installed" | tr '\n' ' ')"
for start_menu in "${menus[@]}"; do
  [ ! -e "$start_menu/mivo" ] || fail "the uninstall left the Start menu's $start_menu/mivo"
done
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
if wine reg query "$environment" /v PATH </dev/null 2>/dev/null | grep -qi 'Program Files\\mivo'; then
  fail "the uninstall left mivo on PATH"
fi
for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\mivo' 'HKLM\Software\mivo'; do
  if wine reg query "$key" </dev/null >/dev/null 2>&1; then fail "the uninstall left $key"; fi
done

# The zip: unpacked anywhere, it runs as it is.
unzip -q "$zip" -d "$work/unzipped"
folder=$(find "$work/unzipped" -mindepth 1 -maxdepth 1 -type d)
for file in mivo.exe mivo-win.exe README.md LICENSE README-Windows.txt MivoTransPc docs/design.md; do
  [ -f "$folder/$file" ] || fail "the zip has no $file"
done
(cd "$folder" && wine mivo.exe --demo get DH0:ReadMe.txt ReadMe.txt </dev/null >/dev/null) ||
  fail "mivo.exe --demo get from the zip"
grep -q 'mivo --demo' "$folder/ReadMe.txt" || fail "the file from the zip's mivo.exe differs"
# The zip's README-Windows.txt speaks of the zip's folder, not of shortcuts
# and a PATH that only the installer makes.
readme=$folder/README-Windows.txt
grep -q 'Both programs are in this folder' "$readme" ||
  fail "the zip's README-Windows.txt does not say where the programs are"
if grep -qE 'Start menu|"mivo demo"|Program Files' "$readme"; then
  fail "the zip's README-Windows.txt speaks of what only the installer makes: $(grep -E 'Start menu|"mivo demo"|Program Files' "$readme")"
fi

# Self-contained: nothing but Windows' own DLLs, and small.
for program in mivo.exe mivo-win.exe; do
  x86_64-w64-mingw32-objdump -p "$folder/$program" | awk '/DLL Name:/ {print tolower($3)}' |
    while read -r dll; do
      case $dll in
        kernel32.dll | user32.dll | gdi32.dll | comdlg32.dll | shell32.dll | winmm.dll | \
          msvcrt.dll | bcrypt.dll | advapi32.dll | setupapi.dll | ws2_32.dll | ole32.dll | \
          comctl32.dll) ;;
        *) fail "$program needs $dll" ;;
      esac
    done
  size=$(stat -c %s "$folder/$program")
  [ "$size" -lt $((5 * 1024 * 1024)) ] || fail "$program is $size bytes"
done
echo "wine installer: installed, used at 100 % and 150 %, uninstalled without a trace; the zip works"
