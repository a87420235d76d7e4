#!/usr/bin/env bash
# Fails when a program names a display library among the shared libraries it
# loads (GTK, GDK, X11, ATK, pango, cairo). With --expect-display it fails
# when the program names none, so that the check is seen to catch one.
# Usage: check_core_links.sh [--expect-display] PROGRAM
set -euo pipefail
expect_display=0
if [ "${1:-}" = --expect-display ]; then expect_display=1; shift; fi
program=${1:?usage: $0 [--expect-display] PROGRAM}
display=$(ldd "$program" | grep -E -o 'lib(gtk|gdk|X11|xcb|atk|atk-bridge|pango|cairo)[^ ]*' | sort -u || true)
if ((expect_display)); then
    [ -n "$display" ] && { echo "$program loads a display library, as expected: ${display//$'\n'/ }"; exit 0; }
    echo "FAIL: $program loads no display library, yet it draws windows" >&2
    exit 1
fi
if [ -n "$display" ]; then
    echo "FAIL: $program, linked against the scan core alone, loads: ${display//$'\n'/ }" >&2
    exit 1
fi
echo "$program loads no display library"
