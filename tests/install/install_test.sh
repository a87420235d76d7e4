#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a desktop sees: the
# program, a valid desktop entry, the icon from 16 to 256 pixels and scalable, and a
# manual page that renders cleanly. Nothing else may be installed.
# Usage: install_test.sh CMAKE BUILD_DIR
set -u
cmake=${1:?usage: $0 CMAKE BUILD_DIR}
build=${2:?usage: $0 CMAKE BUILD_DIR}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

for tool in desktop-file-validate identify convert groff man lexgrog; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed; the install test needs it"
done

prefix=$(mktemp -d "${TMPDIR:-/tmp}/orvane-install.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$prefix"' EXIT
output=$("$cmake" --install "$build" --prefix "$prefix" 2>&1) || fail "cmake --install failed: $output"

# Exactly these files: no test or benchmark program, no library, no header.
expected="bin/orvane
bin/orvane-guard
etc/default/orvane
lib/systemd/system/orvane-guard.service
share/applications/orvane.desktop
share/bash-completion/completions/orvane
share/icons/hicolor/128x128/apps/orvane.png
share/icons/hicolor/16x16/apps/orvane.png
share/icons/hicolor/22x22/apps/orvane.png
share/icons/hicolor/24x24/apps/orvane.png
share/icons/hicolor/256x256/apps/orvane.png
share/icons/hicolor/32x32/apps/orvane.png
share/icons/hicolor/48x48/apps/orvane.png
share/icons/hicolor/64x64/apps/orvane.png
share/icons/hicolor/scalable/apps/orvane.svg
share/man/man1/orvane.1"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[[ $installed == "$expected" ]] || fail "installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$installed"))"
[[ -x $prefix/bin/orvane ]] || fail "bin/orvane is not executable"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/orvane" --version) || fail "the installed orvane --version failed"
[[ ${version%%$'\n'*} == "orvane 1.0.0.1" ]] || fail "the installed orvane --version says: $version"

# The desktop entry: valid without a warning, and naming what was installed.
entry=$prefix/share/applications/orvane.desktop
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate rejects the entry: $report"
[[ -z $report ]] || fail "desktop-file-validate warns: $report"
grep -qx 'Exec=orvane' "$entry" || fail "the entry does not start bin/orvane"
grep -qx 'Icon=orvane' "$entry" || fail "the entry does not name the installed icon"

# Each PNG has its folder's size, keeps the icon's transparent corners and
# opaque middle, and at 32 and 48 is the 256-colour image (more than 16
# colours and transparency).
for png in "$prefix"/share/icons/hicolor/*/apps/orvane.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    size=$(identify -format '%wx%h' "$png") || fail "$png is not an image"
    [[ $size == "$folder" ]] || fail "$png is $size, not $folder"
    alpha=$(convert "$png" -format '%[fx:p{0,0}.a] %[fx:p{w/2,h/2}.a]' info:)
    [[ $alpha == "0 1" ]] || fail "$png: corner and middle alpha are $alpha, not 0 and 1"
    colours=$(identify -format '%k' "$png")
    if [[ $folder != 16x16 ]] && ((colours <= 17)); then
        fail "$png has $colours colours: the 16-colour image was taken, not the 256-colour one"
    fi
done

# The scalable icon is an SVG document of the same square.
svg=$prefix/share/icons/hicolor/scalable/apps/orvane.svg
python3 - "$svg" <<'PY' || fail "$svg is not a square SVG document"
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
sys.exit(0 if root.tag == "{http://www.w3.org/2000/svg}svg" and root.get("viewBox") == "0 0 256 256" else 1)
PY

# The manual page renders without a warning, carries the version and has a
# NAME line that whatis and apropos can read.
page=$prefix/share/man/man1/orvane.1
warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff fails on the manual page: $warnings"
[[ -z $warnings ]] || fail "groff warns about the manual page: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>"$prefix/man.err") || fail "man cannot show the page"
[[ ! -s $prefix/man.err ]] || fail "man warns about the page: $(cat "$prefix/man.err")"
# Even at 40 columns no word is broken at a hyphen: option, file, key and
# command names stay whole.
narrow=$(LC_ALL=C.UTF-8 MANWIDTH=40 man -l "$page" 2>/dev/null) || fail "man cannot show the page at 40 columns"
broken=$(grep -nE -- '[[:alnum:]][-‐]$' <<<"$narrow")
[[ -z $broken ]] || fail "the manual page breaks words at a hyphen at 40 columns:
$broken"
grep -q '@' "$page" && fail "the manual page has an unreplaced @VARIABLE@"
grep -q 'orvane 1\.0\.0\.1' <<<"$text" || fail "the manual page does not carry the version 1.0.0.1"
lexgrog "$page" >/dev/null || fail "the manual page's NAME section cannot be read"

# Bash completes the subcommands, the options, and a folder after --move
# (and --move=, which bash splits at its '='), quarantine list and restore --to.
completion=$prefix/share/bash-completion/completions/orvane
mkdir -p "$prefix/quarantine-folder"
completed=$(cd "$prefix" && bash -c '
    source "$1"
    complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _orvane; echo "${COMPREPLY[*]}"; }
    complete_words orvane re
    complete_words orvane scan --ex
    complete_words orvane scan --move quarantine-f
    complete_words orvane qu
    complete_words orvane quarantine list quarantine-f
    complete_words orvane restore --t
    complete_words orvane restore --to quarantine-f
    complete_words orvane scan --move = quarantine-f
    complete_words orvane scan --log = quarantine-f
    complete -p orvane' _ "$completion") || fail "bash cannot load the completion: $completed"
expected_completion="restore
--exclude --exclude-dir
quarantine-folder
quarantine
quarantine-folder
--to
quarantine-folder
quarantine-folder
quarantine-folder
complete -o filenames -F _orvane orvane"
[[ $completed == "$expected_completion" ]] || fail "bash completes otherwise:
$(diff <(echo "$expected_completion") <(echo "$completed"))"

echo "install test passed"
