#!/usr/bin/env bash
# The bash completion of mivo completes a command, an option, a rate, a port
# and a local file, asking the mivo under test for its commands and options.
# Usage: completion_test.sh COMPLETION_SCRIPT MIVO_BINARY
set -uo pipefail
script=$1
mivo=$2
failures=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/disk images"
touch "$work/disk images/workbench.adf" "$work/kickstart.rom"

# shellcheck source=/dev/null
source "$script"

# Completes the words as bash would with the cursor at the end of the last one.
complete_line() {
    COMP_WORDS=("$mivo" "$@")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _mivo
}

# expect DESCRIPTION WANTED WORDS...: WANTED must be among the completions.
expect() {
    local what=$1 wanted=$2
    shift 2
    complete_line "$@"
    local reply
    for reply in "${COMPREPLY[@]}"; do
        [[ $reply == "$wanted" ]] && { echo "ok: $what"; return; }
    done
    echo "FAILED: $what: '$*' gave (${COMPREPLY[*]}), not '$wanted'"
    failures=$((failures + 1))
}

# refuse DESCRIPTION UNWANTED WORDS...: UNWANTED must not be offered.
refuse() {
    local what=$1 unwanted=$2
    shift 2
    complete_line "$@"
    local reply
    for reply in "${COMPREPLY[@]}"; do
        if [[ $reply == "$unwanted" ]]; then
            echo "FAILED: $what: '$*' offered '$unwanted'"
            failures=$((failures + 1))
            return
        fi
    done
    echo "ok: $what"
}

if complete -p mivo | grep -q -- '-F _mivo'; then
    echo "ok: the completion is registered for mivo"
else
    echo "FAILED: complete -p mivo gives '$(complete -p mivo 2>&1)'"
    failures=$((failures + 1))
fi

expect "a command" probe pro
expect "another command" read-disk read
expect "a command after a global option" volumes --port /dev/ttyUSB0 vol
refuse "no option where a command goes" --help pro
expect "a global option" --baud --ba
expect "a global option after the command" --port get --po
expect "a command's own option" --yes write-disk --y
expect "a rate for --baud" 19200 --baud 19
expect "a rate for the baud command" 31200 baud 3
refuse "only the rates --baud takes" 115200 --baud 1
expect "the tcp: form for --port" tcp: --port tc
expect "a local file" "$work/kickstart.rom" rom "$work/kick"
expect "a local file in a folder with a space" "$work/disk images/workbench.adf" \
    write-disk "$work/disk images/w"
expect "a local file after an Amiga path" "$work/kickstart.rom" get DH0:x "$work/ki"

if [[ $failures -ne 0 ]]; then
    echo "$failures completion checks failed"
    exit 1
fi
