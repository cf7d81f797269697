#!/usr/bin/env bash
# cmake --install puts every file where a Debian user looks for it, and the
# man pages render without a warning from man.
# Usage: install_tree_test.sh CMAKE BUILD_DIR
set -uo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0

if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    rm -f "$prefix.log"
    echo "FAILED: cmake --install"
    exit 1
fi
rm -f "$prefix.log"

for file in bin/mivo bin/mivo-amiga-sim \
    share/man/man1/mivo.1.gz share/man/man1/mivo-amiga-sim.1.gz \
    share/bash-completion/completions/mivo \
    share/doc/mivo/README.md share/doc/mivo/LICENSE share/doc/mivo/copyright \
    share/doc/mivo/changelog.gz share/doc/mivo/docs/design.md share/doc/mivo/docs/mivo-gui.png; do
    if [[ -e $prefix/$file ]]; then echo "ok: $file"; else echo "FAILED: no $file"; failures=$((failures + 1)); fi
done
if [[ -x $prefix/bin/mivo-gui ]]; then  # with the desktop program
    for file in share/man/man1/mivo-gui.1.gz share/applications/mivo-gui.desktop \
        share/icons/hicolor/scalable/apps/mivo.svg; do
        if [[ -e $prefix/$file ]]; then echo "ok: $file"; else echo "FAILED: no $file"; failures=$((failures + 1)); fi
    done
fi

if [[ -f $build/amiga/MivoTransPc ]]; then  # with the Amiga companion
    if cmp -s "$build/amiga/MivoTransPc" "$prefix/share/mivo/MivoTransPc"; then
        echo "ok: share/mivo/MivoTransPc"
    else
        echo "FAILED: no share/mivo/MivoTransPc"; failures=$((failures + 1))
    fi
    # The installed mivo finds it and writes it out aligned for TYPE SER:.
    if (cd "$prefix" && "$prefix/bin/mivo" companion --to out.bin >/dev/null) &&
        [[ $(( $(stat -c %s "$prefix/out.bin") % 200 )) -eq 0 ]]; then
        echo "ok: mivo companion"
    else
        echo "FAILED: mivo companion from the installed tree"; failures=$((failures + 1))
    fi
    rm -f "$prefix/out.bin"
fi

version=$("$prefix/bin/mivo" --version)
for page in "$prefix"/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        echo "FAILED: $page: $warnings"
        failures=$((failures + 1))
    elif ! zcat "$page" | grep -q "\"${version}\""; then
        echo "FAILED: $page does not carry the version '$version'"
        failures=$((failures + 1))
    else
        echo "ok: $(basename "$page") renders cleanly"
    fi
done
[[ $failures -eq 0 ]]
