#!/usr/bin/env bash
# Installs the Debian packages that building and running Orvane need:
#   install-deps.sh           to build and run the program
#   install-deps.sh --tests   also what the tests, benchmarks and fuzzing need
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtk-3-dev libcairo2-dev libpango1.0-dev
  fonts-liberation xdg-utils
  nlohmann-json3-dev liburing-dev
  libhivex-dev libcreg-dev libbfio-dev
  nettle-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-format
  xvfb xdotool x11-utils imagemagick
  desktop-file-utils groff-base man-db
  dbus-daemon at-spi2-core python3-pyatspi
  reglookup python3 ccache lld
  dpkg-dev lintian ansible-core e2fsprogs systemd
)

case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then sudo=sudo; else
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi
echo "Installing: ${missing[*]}"
${sudo:-} apt-get update -qq
DEBIAN_FRONTEND=noninteractive ${sudo:-} apt-get install -y -qq --no-install-recommends "${missing[@]}"
