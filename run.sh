#!/usr/bin/env bash
# Sets up the machine, builds Orvane and starts it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target orvane
# The on-screen backend speaks X11 only, so a Wayland session counts through
# its X server (DISPLAY) alone.
if [ -z "${DISPLAY:-}" ]; then
  echo "Built build/orvane, but there is no X display to show it on." >&2
  echo "Run it from a desktop session, or start a virtual one first:" >&2
  echo "  Xvfb :99 & DISPLAY=:99 ./run.sh" >&2
  exit 1
fi
exec build/orvane
