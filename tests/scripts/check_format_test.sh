#!/usr/bin/env bash
# scripts/check-format on a scratch copy of the checkout's .clang-format:
# files laid out as it says pass, one that is not fails and is named, and the
# check changes no file. Both ways of finding the files: git's list, and the
# folder's own files outside a checkout.
#   check_format_test.sh SOURCE_FOLDER
set -euo pipefail
source_folder=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cp "$source_folder/.clang-format" "$scratch/"
mkdir -p "$scratch/link" "$scratch/build/link"
cat >"$scratch/link/good.h" <<'CODE'
#pragma once

namespace mivo {

inline int Twice(int value) { return 2 * value; }

}  // namespace mivo
CODE
cat >"$scratch/link/good.cc" <<'CODE'
#include "link/good.h"

namespace mivo {

int Four() { return Twice(2); }

}  // namespace mivo
CODE
cat >"$scratch/link/plain.c" <<'CODE'
int Half(int value) { return value / 2; }
CODE
# Build folders hold generated code that nobody lays out.
printf 'int   generated (){return 1;}\n' >"$scratch/build/link/moc.cc"
check=$source_folder/scripts/check-format

expect_pass() {
  local out
  out=$("$check" "$scratch" 2>&1) || fail "$1: the check failed on well-formatted files: $out"
}
expect_fail_naming() {
  local out
  if out=$("$check" "$scratch" 2>&1); then fail "$1: the check passed: $out"; fi
  grep -qx "differs from .clang-format: link/bad.cc" <<<"$out" || fail "$1: bad.cc not named: $out"
  if grep -q "good" <<<"$out"; then fail "$1: a well-formatted file was named: $out"; fi
  grep -q "1 of 4 files differ" <<<"$out" || fail "$1: no count: $out"
}

# Outside a checkout: every file below the folder, build folders aside.
expect_pass "no checkout"
misformatted='int   Bad( int a,int b ){ return a+b; }'
printf '%s\n' "$misformatted" >"$scratch/link/bad.cc"
expect_fail_naming "no checkout"
[ "$(cat "$scratch/link/bad.cc")" = "$misformatted" ] || fail "the check changed bad.cc"

# In a checkout: the files git knows.
rm "$scratch/link/bad.cc"
git -C "$scratch" init -q
git -C "$scratch" add .clang-format link
expect_pass "checkout"
printf '%s\n' "$misformatted" >"$scratch/link/bad.cc"
git -C "$scratch" add link/bad.cc
expect_fail_naming "checkout"

# A file laid out again passes.
clang-format-14 --style=file -i "$scratch/link/bad.cc" 2>/dev/null || clang-format --style=file -i "$scratch/link/bad.cc"
expect_pass "laid out again"

# Without a .clang-format there is nothing to check against.
rm "$scratch/.clang-format"
if "$check" "$scratch" >/dev/null 2>&1; then fail "passed without a .clang-format"; fi
echo "check-format: passes a laid-out tree, names a misformatted file"
