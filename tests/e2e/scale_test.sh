#!/usr/bin/env bash
# The program at 96, 144 and 192 dpi (the X resource Xft.dpi, GDK_DPI_SCALE)
# and at GDK_SCALE=2: the main dialog grows with the resolution and keeps its
# proportions, and while the verdict box is open the main dialog shows no copy
# of it; the window hands the desktop its icon (_NET_WM_ICON). A screenshot
# of each is kept in ARTIFACTS/scale-<name>.png.
# Usage: scale_test.sh PROGRAM ARTIFACTS
source "$(dirname "$0")/e2e_lib.sh"
program=${1:?usage: $0 PROGRAM ARTIFACTS}
artifacts=${2:?usage: $0 PROGRAM ARTIFACTS}
need_tools import convert xprop
mkdir -p "$artifacts"
sizes=$(mktemp) || fail "no temporary file"
trap 'rm -f "$sizes"' EXIT

# The active caption's first colour: the box has it, the main dialog behind it not.
ACTIVE_CAPTION="#0A246A"

# Runs a scan at one setting: NAME XFT_DPI (or "") ENVIRONMENT...; appends "NAME WIDTH HEIGHT" to $sizes.
scan_at() (
    local name=$1 xft_dpi=$2
    shift 2
    start_display
    if [[ -n $xft_dpi ]]; then xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$xft_dpi"; fi
    make_machine
    for n in 1 2 3; do make_infected "$E2E_DRIVE/Users/love/LOVE-LETTER-FOR-YOU $n.TXT.vbs"; done
    export "$@"
    start_program "$program"
    local main box left top width height
    main=$(wait_window "VBS.LoveLetter Detection & Clean")
    read -r left top width height < <(window_geometry "$main")
    echo "$name $width $height" >>"$sizes"
    xprop -id "$main" _NET_WM_ICON | grep -qF "Icon (48 x 48)" || fail "$name: the window sets no 48-pixel _NET_WM_ICON"
    press "$main" Return
    box=$(wait_window Information 40)
    wait_until 10 "$name: the verdict does not show" window_has_text "$box" "You need to restart you computer"
    sleep 0.5  # both windows painted
    import -window root "$artifacts/scale-$name.png" || fail "$name: no screenshot"
    import -window "$main" "$E2E_WORK/main.png" || fail "$name: no picture of the main dialog"
    local copies
    copies=$(convert "$E2E_WORK/main.png" -format %c histogram:info:- | grep -ci "$ACTIVE_CAPTION")
    ((copies == 0)) || fail "$name: the main dialog shows a copy of the verdict box"
    press "$box" Return
    wait_until 10 "$name: the verdict box stayed open" window_gone Information
    press "$main" Escape
    confirm_exit
)

scan_at d96 "" GDK_DPI_SCALE=1 || exit 1
scan_at d144 144 GDK_DPI_SCALE=1 || exit 1
scan_at d192 "" GDK_DPI_SCALE=2 || exit 1
scan_at s2 "" GDK_SCALE=2 || exit 1

# Each size against the one at 96 dpi: scaled by the factor, give or take a
# font's rounding, with about the same ratio of width to height (the frame
# keeps its width and the font its own line height).
read -r _ base_width base_height < <(grep '^d96 ' "$sizes")
while read -r name width height; do
    case $name in d96) factor=100 ;; d144) factor=150 ;; *) factor=200 ;; esac
    grown=$((100 * width / base_width))
    ((grown >= factor * 88 / 100 && grown <= factor * 112 / 100)) ||
        fail "$name: the dialog is $width x $height, $grown% of $base_width x $base_height, not about $factor%"
    ratio=$((1000 * width / height)) base_ratio=$((1000 * base_width / base_height))
    ((ratio * 100 >= base_ratio * 95 && ratio * 100 <= base_ratio * 105)) ||
        fail "$name: the dialog's proportions changed: $width x $height against $base_width x $base_height"
done <"$sizes"
echo "PASS"
