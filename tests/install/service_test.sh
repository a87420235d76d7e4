#!/usr/bin/env bash
# The guard's systemd unit as installed under /usr: systemd-analyze verify
# accepts it, with the program it starts in the same tree.
# Usage: service_test.sh CMAKE BUILD_DIR
set -u
cmake=$1
build=$2

fail() { echo "service_test: $*" >&2; exit 1; }
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze is not installed: skipped"; exit 77; }

root=$(mktemp -d "${TMPDIR:-/tmp}/orvane-service.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$root"' EXIT
output=$(DESTDIR=$root "$cmake" --install "$build" --prefix /usr 2>&1) || fail "cmake --install failed: $output"
unit=$root/usr/lib/systemd/system/orvane-guard.service
[[ -f $unit ]] || fail "the unit was not installed"
[[ -x $root/usr/bin/orvane-guard ]] || fail "usr/bin/orvane-guard was not installed"
grep -qx 'ExecStart=/usr/bin/orvane-guard $ORVANE_GUARD_PATHS' "$unit" || fail "the unit does not start the guard"
grep -qx 'EnvironmentFile=-/etc/default/orvane' "$unit" || fail "the unit does not read /etc/default/orvane"
grep -q '^PrivateUsers' "$unit" && fail "a private user namespace would blind fanotify"
[[ -f $root/usr/etc/default/orvane ]] || fail "the settings file was not installed"

# The units the guard's depends on by default (sysinit.target and the like)
# come from this machine's systemd.
systemd_units=$(pkg-config --variable=systemdsystemunitdir systemd 2>/dev/null || echo /usr/lib/systemd/system)
for target in "$systemd_units"/*; do
    [[ -e $root/usr/lib/systemd/system/$(basename "$target") ]] || cp -a "$target" "$root/usr/lib/systemd/system/"
done
report=$(systemd-analyze verify --man=no --root="$root" orvane-guard.service 2>&1) ||
    fail "systemd-analyze verify rejects the unit: $report"
[[ -z $report ]] || fail "systemd-analyze verify warns: $report"
echo "systemd-analyze verify accepts orvane-guard.service"
