#!/bin/bash
# Sources the bash completion and completes command lines of velkaro-cli as
# bash would, with two virtual chips attached.
#   completion_test.sh COMPLETION_SCRIPT VELKARO_CLI
set -u
script=$1 program=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '[vchip]\nlog=\nvcd=\n[device0]\nserial=A1\n[device1]\nserial=B2\n' >"$dir/vchip.ini"
export VELKARO_VCHIP_SETTINGS=$dir/vchip.ini
. "$script"

failures=0
# expect "TYPED LINE" "COMPLETIONS": the words after the program, the cursor at the end.
expect() {
    local -a COMP_WORDS
    # As bash splits them: "=" is a word of its own.
    read -ra COMP_WORDS <<<"$program ${1//=/ = }"
    [[ -z $1 || $1 == *" " ]] && COMP_WORDS+=("")
    local COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMPREPLY=()
    _velkaro_cli
    if [[ "${COMPREPLY[*]}" != "$2" ]]; then
        echo "velkaro-cli $1<Tab>: got '${COMPREPLY[*]}', expected '$2'"
        failures=$((failures + 1))
    fi
}

expect "" "list info play step set get convert calibrate gen help --help --version"
expect "c" "convert calibrate"
expect "--device 1 g" "get gen"
expect "help s" "step set"
expect "play w.txt --" "--freq --device --driver --repeat --factor --help"
expect "step w.txt --l" "--loop"
expect "get --device " "0 1"
expect "calibrate --device 1" "1"
expect "set 1 --device=" "0 1"
expect "set 1 --device=1" "1"
expect "play w.txt --freq " ""
expect "list --" "--driver --factor --help"
expect "gen w.txt --" "--freq --samples --factor --help"

complete -p velkaro-cli >/dev/null || { echo "no completion for velkaro-cli"; failures=$((failures + 1)); }
exit $((failures > 0))
