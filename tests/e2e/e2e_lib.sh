# Shared steps of the end-to-end tests: a private X display, a machine root
# with a worm's traces, and the program driven as a person would drive it.
# Sourced by the test scripts; every failure ends the test with a message.

set -u

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed; the end-to-end tests need it"
    done
}

# Polls a command until it succeeds; fails with the message after the timeout (seconds).
wait_until() {
    local timeout=$1 message=$2
    shift 2
    local deadline=$((SECONDS + timeout))
    until "$@"; do
        ((SECONDS < deadline)) || fail "$message (waited ${timeout}s)"
        sleep 0.1
    done
}

E2E_WORK=""
E2E_XVFB=""
E2E_PROGRAM=""

cleanup() {
    if [[ -n $E2E_PROGRAM ]] && kill -0 "$E2E_PROGRAM" 2>/dev/null; then kill "$E2E_PROGRAM" 2>/dev/null; fi
    if [[ -n $E2E_XVFB ]]; then kill "$E2E_XVFB" 2>/dev/null; wait "$E2E_XVFB" 2>/dev/null; fi
    if [[ -n $E2E_WORK ]]; then rm -rf "$E2E_WORK"; fi
}

# Makes the work folder and starts Xvfb on a display number that it picks
# itself. Without -noreset the server resets whenever its last client leaves,
# and refuses the clients that come meanwhile: a program starting while an
# xdotool poll ends.
start_display() {
    need_tools Xvfb xdotool xprop
    E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/orvane-e2e.XXXXXX") || fail "no temporary folder"
    trap cleanup EXIT
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$E2E_WORK/display" 2>"$E2E_WORK/xvfb.log" &
    E2E_XVFB=$!
    wait_until 20 "Xvfb did not start" test -s "$E2E_WORK/display"
    export DISPLAY=":$(head -n1 "$E2E_WORK/display")"
    unset ORVANE_HEADLESS WAYLAND_DISPLAY
}

# A machine root with only drive C:, fixed, and the worm's registry values.
make_machine() {
    local root=$E2E_WORK/machine
    mkdir -p "$root/dosdevices" "$root/drive_c/windows"
    ln -s ../drive_c "$root/dosdevices/c:"
    cat >"$root/system.reg" <<'REG'
WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Microsoft\\Internet Explorer\\Main] 1700000000
#time=1da1b2c3d4e5f60
"Start Page"="http://www.example.com/loveletter"

[Software\\Microsoft\\Windows\\CurrentVersion\\Run] 1700000000
#time=1da1b2c3d4e5f60
"KeepMe"="C:\\windows\\keep.exe"
"MSKernel32"="C:\\WINDOWS\\SYSTEM\\MSKernel32.vbs"
"WIN-BUGSFIX"="C:\\Downloads\\WIN-BUGSFIX.exe"
"Win32DLL"="C:\\WINDOWS\\Win32DLL.vbs"

[Software\\Wine\\Drives] 1700000000
#time=1da1b2c3d4e5f60
"c:"="hd"
REG
    export WINEPREFIX=$root
    E2E_DRIVE=$root/drive_c
}

# Writes a file holding the "VBS.LoveLetter.A" signature.
make_infected() {
    mkdir -p "$(dirname "$1")"
    printf '\x77\x05\x7f\x1d\x3b\x1a\x3d\x15' >"$1"
}

start_program() {
    local program=$1
    [[ -x $program ]] || fail "$program is not built"
    "$program" >"$E2E_WORK/program.log" 2>&1 &
    E2E_PROGRAM=$!
}

# The id of the visible window whose name is exactly $1; empty when there is none.
window_named() {
    xdotool search --onlyvisible --name "^$(printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g')\$" 2>/dev/null | head -n1
}

# Waits for the window named $1 and prints its id.
wait_window() {
    local name=$1 timeout=${2:-20} id="" deadline=$((SECONDS + ${2:-20}))
    until id=$(window_named "$name") && [[ -n $id ]]; do
        kill -0 "$E2E_PROGRAM" 2>/dev/null || fail "the program ended while waiting for \"$name\": $(cat "$E2E_WORK/program.log")"
        ((SECONDS < deadline)) || fail "no window \"$name\" appeared (waited ${timeout}s)"
        sleep 0.1
    done
    echo "$id"
}

window_gone() { [[ -z $(window_named "$1") ]]; }

# Runs a command until it prints something, and prints that; fails with the
# message after the timeout (seconds).
wait_output() {
    local timeout=$1 message=$2 output="" deadline=$((SECONDS + $1))
    shift 2
    until output=$("$@") && [[ -n $output ]]; do
        ((SECONDS < deadline)) || fail "$message (waited ${timeout}s)"
        sleep 0.1
    done
    echo "$output"
}

# "X Y WIDTH HEIGHT" of window $1 on the screen.
window_geometry() {
    xdotool getwindowgeometry --shell "$1" |
        awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}

# The id of the open popup menu: a visible window without a name, larger
# than a dot and smaller than the screen; empty when there is none.
popup_menu() {
    local id left top width height screen_width
    read -r screen_width _ < <(xdotool getdisplaygeometry)
    for id in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        [[ -z $(xdotool getwindowname "$id" 2>/dev/null) ]] || continue
        read -r left top width height < <(window_geometry "$id")
        if ((width > 20 && height > 20 && width < screen_width)); then
            echo "$id"
            return
        fi
    done
}

no_popup_menu() { [[ -z $(popup_menu) ]]; }

# The screen point at dialog units ($4, $5) of dialog $1, whose template is
# $2 by $3 units. A dialog's frame is 3 pixels wide with a caption of 19
# pixels above its client area; the base units are those that make the
# template's size the client area's size in pixels.
dialog_point() {
    local window=$1 cx=$2 cy=$3 x=$4 y=$5 left top width height
    read -r left top width height < <(window_geometry "$window")
    local base_x=$(((8 * (width - 6) + cx) / (2 * cx)))    # rounded 4 * width / cx
    local base_y=$(((16 * (height - 25) + cy) / (2 * cy)))  # rounded 8 * height / cy
    echo $((left + 3 + (x * base_x + 2) / 4)) $((top + 22 + (y * base_y + 4) / 8))
}

# Moves the pointer to ($1, $2) and clicks the left button there.
click_at() { xdotool mousemove "$1" "$2" click 1; }

# The texts that window $1 shows, one a line.
window_text() {
    xprop -id "$1" -notype _ORVANE_WINDOW_TEXT 2>/dev/null |
        sed -n 's/^_ORVANE_WINDOW_TEXT = "\(.*\)"$/\1/p' |
        sed 's/\\\\/\x01/g; s/\\n/\n/g; s/\\"/"/g; s/\x01/\\/g'
}

window_has_text() { window_text "$1" | grep -qF -- "$2"; }

# Presses keys once window $1 holds the input focus.
press() {
    local window=$1
    shift
    wait_until 10 "window $window never took the input focus" has_focus "$window"
    xdotool key --clearmodifiers "$@"
}

has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }

program_ended() { ! kill -0 "$E2E_PROGRAM" 2>/dev/null; }

wait_program_exit() {
    wait_until "${1:-20}" "the program did not end" program_ended
    wait "$E2E_PROGRAM"
    local status=$?
    E2E_PROGRAM=""
    return $status
}

# Answers Yes (Enter) to the exit question once it shows and waits up to $1
# seconds (20) for the program to end.
confirm_exit() {
    local box
    box=$(wait_window Information 10) || exit 1
    wait_until 10 "the exit question does not show" window_has_text "$box" "Are you sure you want to exit ?"
    press "$box" Return
    wait_program_exit "${1:-20}" || fail "the program ended with status $?"
}

# Fills DIR/Data with folders of files of a full head each, enough that a
# sweep takes several seconds: one folder written, the others hard links to
# its files.
write_many_files() {
    local data=$1/Data folders=${2:-400} page file dir
    page=$(printf '%4096s' '')
    mkdir -p "$data/folder 1"
    for file in {1..1000}; do
        printf '%s' "$page$page$page$page$page$page$page$page" >"$data/folder 1/file $file.dat"
    done
    for ((dir = 2; dir <= folders; dir++)); do cp -al "$data/folder 1" "$data/folder $dir"; done
}

# Gives the machine a drive C: whose C:\Data holds many files. Under ctest it
# is the drive that the fixture e2e_many_files made once for the run
# ($ORVANE_E2E_MANY_FILES), shared by the tests that only read it: nothing
# may be written to E2E_DRIVE afterwards. Run alone, the test writes its own.
make_many_files() {
    local shared=${ORVANE_E2E_MANY_FILES:-}
    if [[ -z $shared ]]; then
        write_many_files "$E2E_DRIVE"
        return
    fi
    [[ -d $shared/Data && -d $shared/windows ]] || fail "$shared holds no drive with many files: the fixture e2e_many_files makes it"
    ln -sfn "$shared" "$WINEPREFIX/dosdevices/c:"
    E2E_DRIVE=$shared
}
