#!/usr/bin/env bash
# With no window manager running, a person drags the main dialog by its
# caption, then moves it with the system menu's Move and the arrow keys.
# Usage: move_window_test.sh PROGRAM
source "$(dirname "$0")/e2e_lib.sh"
program=${1:?usage: $0 PROGRAM}

start_display
make_machine
start_program "$program"
main=$(wait_window "VBS.LoveLetter Detection & Clean")
wait_until 10 "the main dialog does not show its idle status" window_has_text "$main" "Press Scan button to start scan"
wait_until 10 "the main dialog never took the input focus" has_focus "$main"

at_corner() {
    local left top
    read -r left top _ < <(window_geometry "$main")
    [[ $left == "$1" && $top == "$2" ]]
}

# Opens the system menu with Alt+Space and chooses Move.
choose_move() {
    press "$main" alt+space
    wait_until 10 "the system menu did not open" test -n "$(popup_menu)"
    xdotool key m
    wait_until 10 "the system menu did not close" no_popup_menu
}

read -r left top _ < <(window_geometry "$main")
# Press on the caption, travel in steps, release.
xdotool mousemove $((left + 60)) $((top + 10)) mousedown 1
for step in 1 2 3 4 5; do
    xdotool mousemove $((left + 60 - 20 * step)) $((top + 10 + 12 * step))
    sleep 0.05
done
xdotool mouseup 1
wait_until 10 "the dialog did not follow the drag: now at $(window_geometry "$main")" \
    at_corner $((left - 100)) $((top + 60))

# Three steps right and one down, Enter keeps the place.
choose_move
xdotool key Right Right Right Down Return
wait_until 10 "the keyboard move did not keep its place: now at $(window_geometry "$main")" \
    at_corner $((left - 100 + 24)) $((top + 60 + 8))

# Escape puts the dialog back where the move started.
choose_move
xdotool key Left Left Up
wait_until 10 "the arrow keys did not move the dialog" at_corner $((left - 100 + 8)) $((top + 60))
xdotool key Escape
wait_until 10 "Escape did not put the dialog back: now at $(window_geometry "$main")" \
    at_corner $((left - 100 + 24)) $((top + 60 + 8))

# The moved dialog still answers: Escape asks before leaving.
press "$main" Escape
confirm_exit
echo "PASS"
