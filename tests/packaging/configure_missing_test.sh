#!/usr/bin/env bash
# Configures mivo on a machine that seems to lack one dependency at a time
# (its CMake package folder hidden with CMAKE_IGNORE_PATH): the configure must
# stop with the one line that names the Debian package to install, and the
# options that leave the dependency's part out must configure without it.
# Usage: configure_missing_test.sh SOURCE CMAKE CLI11_DIR BENCHMARK_DIR QT6_DIR
# (the last two empty when this build has no benchmarks or no desktop program)
set -uo pipefail
source_dir=$1
cmake=$2
cli11_dir=$3
benchmark_dir=$4
qt6_dir=${5:-}
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The folder and its twin on a merged-/usr system (/usr/lib and /lib are one).
hidden() {
    local dir=$1
    if [[ $dir == /usr/* ]]; then echo "$dir;${dir#/usr}"; else echo "$dir;/usr$dir"; fi
}

# configure NAME IGNORED [OPTIONS...]: the configure's exit code, its output in $work/NAME.log
configure() {
    local name=$1 ignored=$2
    shift 2
    "$cmake" -S "$source_dir" -B "$work/$name" "-DCMAKE_IGNORE_PATH=$ignored" "$@" \
        >"$work/$name.log" 2>&1
}

# expect_missing NAME DIR DEBIAN_PACKAGE [OPTIONS...]
expect_missing() {
    local name=$1 dir=$2 package=$3
    shift 3
    local line="$name not found: install the Debian package $package"
    if configure "$name" "$(hidden "$dir")" "$@"; then
        echo "FAILED: configured without $name"
        failures=$((failures + 1))
    elif ! grep -qxF "  $line" "$work/$name.log"; then
        echo "FAILED: without $name the configure did not say '$line':"
        cat "$work/$name.log"
        failures=$((failures + 1))
    else
        echo "ok: without $name: $line"
    fi
}

expect_missing CLI11 "$cli11_dir" libcli11-dev
if [[ -n $benchmark_dir ]]; then  # empty when this build has no benchmarks
    expect_missing benchmark "$benchmark_dir" libbenchmark-dev
fi
if [[ -n $qt6_dir ]]; then
    expect_missing Qt6 "$qt6_dir" qt6-base-dev
fi

ignored=
[[ -n $benchmark_dir ]] && ignored+="$(hidden "$benchmark_dir");"
[[ -n $qt6_dir ]] && ignored+="$(hidden "$qt6_dir")"
if configure without-options "$ignored" -DMIVO_BENCH=OFF -DMIVO_GUI=OFF -DMIVO_TESTS=OFF; then
    echo "ok: without the benchmarks and the desktop program nothing else is needed"
else
    echo "FAILED: -DMIVO_BENCH=OFF -DMIVO_GUI=OFF -DMIVO_TESTS=OFF did not configure:"
    cat "$work/without-options.log"
    failures=$((failures + 1))
fi

[[ $failures -eq 0 ]]
