#!/usr/bin/env bash
# A person starts a scan, then clicks the main dialog's link while the web
# browser that the link starts runs in the foreground for 30 seconds (as
# xdg-open does without a desktop). The dialog goes on showing the scan's
# progress, Escape brings the exit question at once, and Yes ends the
# program while the browser still runs.
# Usage: link_opener_waits_test.sh PROGRAM
source "$(dirname "$0")/e2e_lib.sh"
program=${1:?usage: $0 PROGRAM}

MAIN_TITLE="VBS.LoveLetter Detection & Clean"
MAIN_SIZE=(310 170) MAIN_LINK=(7 65)

start_display
make_machine
opened=$E2E_WORK/opened
opener_pid=$E2E_WORK/opener.pid
stop_opener() {
    if [[ -s $opener_pid ]]; then kill "$(cat "$opener_pid")" 2>/dev/null; fi
    cleanup
}
trap stop_opener EXIT

mkdir -p "$E2E_WORK/bin"
cat >"$E2E_WORK/bin/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$*" >>"$opened"
echo \$\$ >"$opener_pid"
exec sleep 30
OPENER
chmod +x "$E2E_WORK/bin/xdg-open"
export PATH="$E2E_WORK/bin:$PATH"

make_many_files

start_program "$program"
main=$(wait_window "$MAIN_TITLE") || exit 1
press "$main" Return

# The file that the status line shows; empty before the scan shows one.
status_file() { window_text "$main" | grep -F 'C:\Data\folder' | head -n1; }
first=$(wait_output 30 "the status line never showed a file being examined" status_file) || exit 1

read -r x y < <(dialog_point "$main" "${MAIN_SIZE[@]}" $((MAIN_LINK[0] + 4)) $((MAIN_LINK[1] + 4)))
click_at "$x" "$y"
wait_until 10 "the link started no opener" test -s "$opener_pid"
clicked=$(status_file)

# The browser runs on; the scan's progress still shows.
moved_on() { local now; now=$(status_file); [[ -n $now && $now != "$clicked" && $now != "$first" ]]; }
wait_until 10 "the status line stopped at \"$clicked\" while the opener runs" moved_on

press "$main" Escape
started=$(date +%s%N)
box=$(wait_window Information 10) || exit 1
elapsed_ms=$((($(date +%s%N) - started) / 1000000))
((elapsed_ms < 1000)) || fail "the exit question took ${elapsed_ms} ms to show"
wait_until 10 "the exit question does not show" window_has_text "$box" "Are you sure you want to exit ?"

press "$box" Return
wait_program_exit 10 || fail "the program ended with status $?"
kill -0 "$(cat "$opener_pid")" 2>/dev/null || fail "the opener ended before the program"
[[ $(cat "$opened") == "http://www.example.com" ]] || fail "the opener received: $(cat "$opened")"
echo "PASS: exit question after ${elapsed_ms} ms"
