#!/usr/bin/env bash
# A scan of a clean machine with many files: the dialog is photographed while
# the scan runs (kept in ARTIFACTS/scan-in-progress.png), then the scan ends
# with the all-clear and the program is closed from its caption's close box.
# Usage: scan_screenshot_test.sh PROGRAM ARTIFACTS
source "$(dirname "$0")/e2e_lib.sh"
program=${1:?usage: $0 PROGRAM ARTIFACTS}
artifacts=${2:?usage: $0 PROGRAM ARTIFACTS}
need_tools import

start_display
make_machine
make_many_files

start_program "$program"
main=$(wait_window "VBS.LoveLetter Detection & Clean")
press "$main" Return

scanning() { window_has_text "$main" 'C:\Data\folder'; }
wait_until 30 "the status line never showed a file being examined" scanning
mkdir -p "$artifacts"
shot=$artifacts/scan-in-progress.png
import -display "$DISPLAY" -window root "$shot" || fail "no screenshot taken"
[[ -s $shot ]] || fail "the screenshot is empty"

box=$(wait_window Information 60)
wait_until 10 "the verdict is not the all-clear: $(window_text "$box")" window_has_text "$box" "No virus found on your computer."
press "$box" Return
wait_until 10 "the verdict box stayed open" window_gone Information

# The caption's close box asks, as Exit does.
read -r x y < <(xdotool getwindowgeometry --shell "$main" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} END{print x+w-12, y+12}')
xdotool mousemove "$x" "$y" click 1
confirm_exit
echo "PASS: screenshot in $shot"
