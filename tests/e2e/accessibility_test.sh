#!/usr/bin/env bash
# A screen-reader user's scan of a machine with 30 infected files, through
# AT-SPI: the accessibility bus and registry of this session, and the program
# read and driven with python3-pyatspi (accessibility_test.py).
# Usage: dbus-run-session -- accessibility_test.sh PROGRAM
source "$(dirname "$0")/e2e_lib.sh"
program=${1:?usage: $0 PROGRAM}
[[ -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || fail "run me inside dbus-run-session"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "at-spi2-core is not installed"

start_display
make_machine
for n in $(seq 1 30); do make_infected "$E2E_DRIVE/Users/love/letter $n.vbs"; done

start_program "$program"
main=$(wait_window "VBS.LoveLetter Detection & Clean")
# The results list lies at 7, 100, 296 x 63 dialog units.
read -r list_x list_y < <(dialog_point "$main" 310 170 150 140)
/usr/bin/python3 "$(dirname "$0")/accessibility_test.py" "$list_x" "$list_y" || fail "$(cat "$E2E_WORK/program.log")"
wait_program_exit 20 || fail "the program ended with status $?"
# Every signal told is one that its object's type has.
grep 'GLib-GObject' "$E2E_WORK/program.log" && fail "GLib complained of the accessible objects"
echo "PASS"
