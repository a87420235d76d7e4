#!/usr/bin/env bash
# A person opens the About box from the system menu, by keys and by mouse,
# follows its link and the main dialog's link, then leaves with Escape and
# Yes. The links go to a recording xdg-open placed first on PATH.
# Usage: about_and_links_test.sh PROGRAM
source "$(dirname "$0")/e2e_lib.sh"
program=${1:?usage: $0 PROGRAM}

MAIN_TITLE="VBS.LoveLetter Detection & Clean"
ABOUT_TITLE="About Vantrel"
# Sizes of the two dialog templates and the origins of their link labels
# (control 1002), in dialog units, as ui/dialog_templates.cpp lays them out.
MAIN_SIZE=(310 170) MAIN_LINK=(7 65)
ABOUT_SIZE=(235 55) ABOUT_LINK=(17 32)

start_display
make_machine
mkdir -p "$E2E_WORK/bin"
opened=$E2E_WORK/opened
cat >"$E2E_WORK/bin/xdg-open" <<OPENER
#!/bin/sh
printf '%s\n' "\$*" >>"$opened"
OPENER
chmod +x "$E2E_WORK/bin/xdg-open"
export PATH="$E2E_WORK/bin:$PATH"

opened_count() { [[ -f $opened ]] && wc -l <"$opened" || echo 0; }
has_opened() { (($(opened_count) >= $1)); }

# Clicks a point a little inside the top-left corner of the label at $4 $5.
click_link() {
    local x y
    read -r x y < <(dialog_point "$1" "$2" "$3" $(($4 + 4)) $(($5 + 4)))
    click_at "$x" "$y"
}

# Checks that About box $1 is centred over the main dialog, to a pixel.
check_centred() {
    local mx my mw mh ax ay aw ah
    read -r mx my mw mh < <(window_geometry "$main")
    read -r ax ay aw ah < <(window_geometry "$1")
    local dx=$((2 * ax + aw - 2 * mx - mw)) dy=$((2 * ay + ah - 2 * my - mh))
    ((dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1)) ||
        fail "the About box at $ax,$ay ${aw}x$ah is not centred over the main dialog at $mx,$my ${mw}x$mh"
}

start_program "$program"
main=$(wait_window "$MAIN_TITLE") || exit 1
wait_until 10 "the main dialog does not show its link" window_has_text "$main" "www.example.com"

# By keys: Alt+Space opens the system menu, A chooses "&About Orvane...".
press "$main" alt+space
wait_output 10 "Alt+Space opened no system menu" popup_menu >/dev/null
press "$main" a
about=$(wait_window "$ABOUT_TITLE" 10) || exit 1
wait_until 10 "the system menu stayed open" no_popup_menu
check_centred "$about"
window_has_text "$about" "https://www.example.com/" || fail "the About box shows no link: $(window_text "$about")"

# The main dialog takes no input while the box is open: its link's click is
# lost, and only the box's own link reaches the opener.
click_link "$main" "${MAIN_SIZE[@]}" "${MAIN_LINK[@]}"
click_link "$about" "${ABOUT_SIZE[@]}" "${ABOUT_LINK[@]}"
wait_until 10 "the About box's link opened nothing" has_opened 1
[[ $(cat "$opened") == "https://www.example.com/" ]] || fail "the opener received: $(cat "$opened")"

press "$about" Escape
wait_until 10 "Escape did not close the About box" window_gone "$ABOUT_TITLE"

# By mouse: a click on the caption's icon, then on the menu's last entry.
read -r x y _ < <(window_geometry "$main")
click_at $((x + 11)) $((y + 12))
menu=$(wait_output 10 "a click on the caption's icon opened no system menu" popup_menu) || exit 1
read -r x y width height < <(window_geometry "$menu")
# The last entry is 18 pixels high, above a 3-pixel margin and the 3-pixel frame.
click_at $((x + width / 3)) $((y + height - 15))
about=$(wait_window "$ABOUT_TITLE" 10) || exit 1
wait_until 10 "the system menu stayed open" no_popup_menu
check_centred "$about"
press "$about" Escape
wait_until 10 "Escape did not close the About box" window_gone "$ABOUT_TITLE"

# The main dialog's link carries the bare host name; the shell makes it a web address.
click_link "$main" "${MAIN_SIZE[@]}" "${MAIN_LINK[@]}"
wait_until 10 "the main dialog's link opened nothing" has_opened 2
expected=$'https://www.example.com/\nhttp://www.example.com'
[[ $(cat "$opened") == "$expected" ]] || fail "the opener received: $(cat "$opened")"

press "$main" Escape
confirm_exit
[[ $(opened_count) == 2 ]] || fail "something more was opened: $(cat "$opened")"
echo "PASS"
