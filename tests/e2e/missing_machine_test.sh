#!/usr/bin/env bash
# A person starts the program on a machine that is not there: through a
# mistyped WINEPREFIX, through a ~/.wine that has no drives, and through
# --windows on a volume without Windows. Each time a
# box names the machine, Enter ends the program, no scan ran and nothing was
# created.
# Usage: missing_machine_test.sh PROGRAM
source "$(dirname "$0")/e2e_lib.sh"
program=${1:?usage: $0 PROGRAM}

start_display

# Starts the program (with the arguments after the first), reads its box
# and ends it with Enter.
expect_refusal() {
    local expected=$1
    shift
    [[ -x $program ]] || fail "$program is not built"
    "$program" "$@" >"$E2E_WORK/program.log" 2>&1 &
    E2E_PROGRAM=$!
    local box
    box=$(wait_window orvane)
    wait_until 10 "the box does not name the machine: $(window_text "$box")" window_has_text "$box" "$expected"
    [[ -z $(window_named "VBS.LoveLetter Detection & Clean") ]] || fail "the main dialog opened all the same"
    press "$box" Return
    wait_until 10 "the program did not end" bash -c "! kill -0 $E2E_PROGRAM 2>/dev/null"
}

export HOME=$E2E_WORK/home
mkdir -p "$HOME"
export WINEPREFIX=$E2E_WORK/mistyped
expect_refusal "The Windows machine cannot be scanned: '$WINEPREFIX' cannot be opened: No such file or directory."
[[ ! -e $WINEPREFIX ]] || fail "the mistyped machine was created"

unset WINEPREFIX
mkdir -p "$HOME/.wine"
echo "WINE REGISTRY Version 2" >"$HOME/.wine/system.reg"
expect_refusal "The Windows machine cannot be scanned: '$HOME/.wine' is no Windows machine: it has no fixed drive."
[[ ! -e $HOME/.wine/dosdevices ]] || fail "drives were made for ~/.wine"
[[ ! -e $HOME/.local ]] || fail "a default machine was made"

mkdir -p "$E2E_WORK/volume/Users"
expect_refusal "The Windows machine cannot be scanned: '$E2E_WORK/volume' holds no Windows installation" \
    --windows "$E2E_WORK/volume"
[[ -z $(ls -A "$E2E_WORK/volume/Users") ]] || fail "something was made on the volume"
echo "PASS"
