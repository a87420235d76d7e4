#!/usr/bin/env bash
# Makes the Debian package with CPack from this build and checks it: its
# name and control fields, the files it holds and their modes, the program
# stripped, no error from lintian, and the program's --version from an
# extraction. The package is made under umask 002 from documents of mode
# 0664, as a checkout made under that umask holds them.
# Usage: package_test.sh CPACK BUILD_DIR VERSION
set -u
cpack=${1:?usage: $0 CPACK BUILD_DIR VERSION}
build=${2:?usage: $0 CPACK BUILD_DIR VERSION}
version=${3:?usage: $0 CPACK BUILD_DIR VERSION}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in dpkg-deb dpkg-shlibdeps lintian readelf; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed; the package test needs it"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-package.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$work"' EXIT
source=$(sed -n 's/^set(CPACK_ORVANE_DEBIAN_DIR "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
[[ -d $source ]] || fail "CPackConfig.cmake names no folder of Debian files"
cp -r "$source" "$work/debian" && chmod 0664 "$work/debian"/* || fail "the Debian files could not be copied"
output=$(umask 002 && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" \
    -D CPACK_ORVANE_DEBIAN_DIR="$work/debian" 2>&1) || fail "cpack failed: $output"
deb=$work/orvane_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "cpack did not write $(basename "$deb"): $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == orvane && $(field Version) == "$version" ]] || fail "the package is $(field Package) $(field Version)"
[[ $(field Section) == utils ]] || fail "the section is '$(field Section)', not utils"
[[ $(field Description) == *VBS.LoveLetter* ]] || fail "the description does not say what Orvane is"
[[ $(field Recommends) == xdg-utils ]] || fail "the package recommends '$(field Recommends)', not xdg-utils"
# dpkg-shlibdeps found the libraries the program links: the C library and GTK among them.
depends=$(field Depends)
[[ $depends == *libc6* && $depends == *libgtk-3-0* ]] || fail "the dependencies were not found: '$depends'"

expected="./etc/default/orvane
./usr/bin/orvane
./usr/bin/orvane-guard
./usr/lib/systemd/system/orvane-guard.service
./usr/share/applications/orvane.desktop
./usr/share/bash-completion/completions/orvane
./usr/share/doc/orvane/changelog.gz
./usr/share/doc/orvane/copyright
./usr/share/icons/hicolor/128x128/apps/orvane.png
./usr/share/icons/hicolor/16x16/apps/orvane.png
./usr/share/icons/hicolor/22x22/apps/orvane.png
./usr/share/icons/hicolor/24x24/apps/orvane.png
./usr/share/icons/hicolor/256x256/apps/orvane.png
./usr/share/icons/hicolor/32x32/apps/orvane.png
./usr/share/icons/hicolor/48x48/apps/orvane.png
./usr/share/icons/hicolor/64x64/apps/orvane.png
./usr/share/icons/hicolor/scalable/apps/orvane.svg
./usr/share/man/man1/orvane.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | LC_ALL=C sort)
[[ $files == "$expected" ]] || fail "the package's files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$files"))"

# 0755 for folders and the programs, 0644 for every other file.
modes=$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | grep -v -e '^drwxr-xr-x ' -e '^-rw-r--r-- ' \
    -e '^-rwxr-xr-x ./usr/bin/orvane$' -e '^-rwxr-xr-x ./usr/bin/orvane-guard$')
[[ -z $modes ]] || fail "files of the package with other modes:
$modes"

# lintian may inform and warn; an error fails. Its whole output is shown.
lintian --display-info "$deb" >"$work/lintian.txt" 2>&1
status=$?
echo "lintian $(basename "$deb"):"
cat "$work/lintian.txt"
grep -q '^E: ' "$work/lintian.txt" && fail "lintian reports errors"
grep -q -- '-perm ' "$work/lintian.txt" && fail "lintian finds a file or folder of an unusual mode"
((status == 0)) || fail "lintian failed with status $status"

dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
program=$work/root/usr/bin/orvane
sections=$(readelf -S --wide "$program") || fail "the packaged program is not an ELF file"
grep -qE '\.debug_|\.symtab' <<<"$sections" && fail "the packaged program is not stripped"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "the packaged orvane --version failed"
said=${said%%$'\n'*}  # the first line names the version; the second, the reader
[[ $said == "orvane $version" ]] || fail "the packaged orvane --version says: $said"
echo "package test passed"
