#!/usr/bin/env bash
# Runs a test executable on the on-screen backend, on a private X display.
source "$(dirname "$0")/e2e_lib.sh"
start_display
ORVANE_ON_SCREEN=1 "$@"
