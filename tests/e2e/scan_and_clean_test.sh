#!/usr/bin/env bash
# A person runs a scan on a machine with the worm: presses Enter, reads the
# verdict, dismisses it, then leaves with Escape and Yes.
# Usage: scan_and_clean_test.sh PROGRAM
source "$(dirname "$0")/e2e_lib.sh"
program=${1:?usage: $0 PROGRAM}

start_display
make_machine
infected=(
    "$E2E_DRIVE/Users/love/LOVE-LETTER-FOR-YOU.TXT.vbs"
    "$E2E_DRIVE/windows/system32/MSKernel32.vbs"
    "$E2E_DRIVE/Deep/a/b/c/d/e/read only copy.vbs"
)
for file in "${infected[@]}"; do make_infected "$file"; done
chmod 444 "${infected[2]}"
mkdir -p "$E2E_DRIVE/Users/love/Documents"
echo "dear diary" >"$E2E_DRIVE/Users/love/Documents/notes.txt"
printf '\x77\x05\x7f\x1d\x3b\x1a\x3d\x16' >"$E2E_DRIVE/Users/love/Documents/near miss.bin"
: >"$E2E_DRIVE/Users/love/Documents/empty"
clean_before=$(cd "$E2E_DRIVE/Users/love/Documents" && sha256sum -- * && stat -c '%n %Y %a' -- *)

start_program "$program"
main=$(wait_window "VBS.LoveLetter Detection & Clean")
wait_until 10 "the main dialog does not show its idle status" window_has_text "$main" "Press Scan button to start scan"

press "$main" Return
box=$(wait_window Information 40)
wait_until 10 "the verdict is not the restart request: $(window_text "$box")" \
    window_has_text "$box" "You need to restart you computer in order to complete the disinfection process."
window_has_text "$main" "System scan complete" || fail "the status line does not say the scan is complete"
press "$box" Return
wait_until 10 "the verdict box stayed open" window_gone Information

for file in "${infected[@]}"; do [[ ! -e $file ]] || fail "infected file still there: $file"; done
clean_after=$(cd "$E2E_DRIVE/Users/love/Documents" && sha256sum -- * && stat -c '%n %Y %a' -- *)
[[ $clean_before == "$clean_after" ]] || fail "clean files changed: $clean_before / $clean_after"

reg=$WINEPREFIX/system.reg
for value in MSKernel32 Win32DLL WIN-BUGSFIX; do
    ! grep -q "\"$value\"=" "$reg" || fail "the worm's Run value $value is still in system.reg"
done
grep -qF '"KeepMe"="C:\\windows\\keep.exe"' "$reg" || fail "an unrelated Run value was lost"
grep -qF '"Start Page"="about:blank"' "$reg" || fail "the start page was not reset: $(grep 'Start Page' "$reg")"

press "$main" Escape
confirm_exit
echo "PASS"
