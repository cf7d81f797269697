#!/usr/bin/env bash
# scripts/check-layers on a scratch tree with the checkout's docs/design.md:
# the table is read from that page alone (a README without one changes
# nothing), an include that points down passes, one that points up or beside
# fails and is named, the same for the libraries a folder's CMakeLists.txt
# links, and a page without the table fails.
#   check_layers_test.sh SOURCE_FOLDER
set -euo pipefail
source_folder=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$scratch/docs" "$scratch/link" "$scratch/shell" "$scratch/serial" "$scratch/media"
cp "$source_folder/docs/design.md" "$scratch/docs/"
printf '# mivo\n\nNo layer table here.\n' >"$scratch/README.md"
printf '#pragma once\n' >"$scratch/serial/port.h"
printf '#pragma once\n' >"$scratch/shell/menu.h"
printf '#pragma once\n' >"$scratch/media/rom.h"
printf '#include "serial/port.h"\n#include "link/own.h"\n' >"$scratch/link/down.cc"
printf '#pragma once\n' >"$scratch/link/own.h"
check=$source_folder/scripts/check-layers

out=$("$check" "$scratch" 2>&1) || fail "includes that point down failed: $out"

printf '#include "shell/menu.h"\n' >"$scratch/link/up.cc"
if out=$("$check" "$scratch" 2>&1); then fail "an include that points up passed: $out"; fi
grep -q "link/up.cc includes shell/menu.h: link may not include shell" <<<"$out" ||
  fail "the include up is not named: $out"
rm "$scratch/link/up.cc"

# media/ and browser/ share a row: neither may include the other.
mkdir -p "$scratch/browser"
printf '#include "media/rom.h"\n' >"$scratch/browser/beside.cc"
if out=$("$check" "$scratch" 2>&1); then fail "an include beside passed: $out"; fi
grep -q "browser/beside.cc includes media/rom.h" <<<"$out" || fail "not named: $out"
rm "$scratch/browser/beside.cc"

# The CMake links: down passes; up or beside fails and is named, over lines
# and around keywords; a library from outside the layers is no concern.
printf 'add_library(mivo_serial STATIC port.cc)\n' >"$scratch/serial/CMakeLists.txt"
printf 'add_library(mivo_shell STATIC menu.cc)\n' >"$scratch/shell/CMakeLists.txt"
printf 'add_library(mivo_media STATIC rom.cc)\n' >"$scratch/media/CMakeLists.txt"
printf 'add_library(mivo_link STATIC down.cc)  # the link\n%s\n' \
  'target_link_libraries(mivo_link PUBLIC mivo_serial fmt::fmt)' >"$scratch/link/CMakeLists.txt"
out=$("$check" "$scratch" 2>&1) || fail "CMake links that point down failed: $out"
printf 'target_link_libraries(mivo_link\n  PRIVATE mivo_warnings\n  mivo_shell)\n' \
  >>"$scratch/link/CMakeLists.txt"
if out=$("$check" "$scratch" 2>&1); then fail "a CMake link up passed: $out"; fi
grep -q "link/CMakeLists.txt: mivo_link links mivo_shell: link may not use shell" <<<"$out" ||
  fail "the CMake link up is not named: $out"
printf 'add_library(mivo_link STATIC down.cc)\n' >"$scratch/link/CMakeLists.txt"
printf 'add_library(mivo_browser STATIC b.cc)\nif(WIN32)\n%s\nendif()\n' \
  '  target_link_libraries(mivo_browser PUBLIC mivo_media)' >"$scratch/browser/CMakeLists.txt"
if out=$("$check" "$scratch" 2>&1); then fail "a CMake link beside passed: $out"; fi
grep -q "browser/CMakeLists.txt: mivo_browser links mivo_media" <<<"$out" ||
  fail "the CMake link beside is not named: $out"
rm "$scratch/browser/CMakeLists.txt"

# The README's table is not read, whatever it says.
printf '<!-- layers: top to bottom -->\n```\nserial\nlink\n```\n<!-- end of layers -->\n' \
  >>"$scratch/README.md"
out=$("$check" "$scratch" 2>&1) || fail "a README table was read: $out"

printf '# mivo — architecture\n\nNo table.\n' >"$scratch/docs/design.md"
if out=$("$check" "$scratch" 2>&1); then fail "passed without the table: $out"; fi
grep -q "docs/design.md has no layers block" <<<"$out" || fail "no reason given: $out"
echo "check-layers: reads docs/design.md alone and names an include or a CMake link against the layers"
