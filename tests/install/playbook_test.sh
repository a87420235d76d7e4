#!/usr/bin/env bash
# Runs dist/ansible/site.yml against three hosts on this machine, each a
# local connection with a target of its own: an infected Wine prefix that
# is cleaned, a clean one that is only reported on, and folders with an
# infected file that cannot be deleted. Checks the summary written on the
# controller, row by row and in its totals, and what was left on disk.
# Usage: playbook_test.sh ORVANE SOURCE_DIR
set -u
program=${1:?usage: $0 ORVANE SOURCE_DIR}
source=${2:?usage: $0 ORVANE SOURCE_DIR}
SKIP=77

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

command -v ansible-playbook >/dev/null 2>&1 || fail "ansible-playbook is not installed; the playbook test needs it"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-playbook.XXXXXX") || fail "no temporary folder"
stuck=$work/charlie/stuck/love.vbs
cleanup() {
    if [[ $(id -u) -eq 0 ]]; then chattr -i "$stuck" 2>/dev/null; else chmod u+w "$(dirname "$stuck")"; fi
    rm -rf "$work"
}
trap cleanup EXIT

# Writes a file holding the "VBS.LoveLetter.A" signature.
make_infected() {
    mkdir -p "$(dirname "$1")"
    printf '\x77\x05\x7f\x1d\x3b\x1a\x3d\x15' >"$1"
}

# A Wine prefix with drive C: alone, its registry holding the lines given.
make_machine() {
    local root=$1 values=$2
    mkdir -p "$root/dosdevices" "$root/drive_c/windows/system32"
    ln -s ../drive_c "$root/dosdevices/c:"
    cat >"$root/system.reg" <<REG
WINE REGISTRY Version 2
;; All keys relative to \\\\Machine

#arch=win64

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000
#time=1da1b2c3d4e5f60
"KeepMe"="C:\\\\windows\\\\keep.exe"
$values

[Software\\\\Wine\\\\Drives] 1700000000
#time=1da1b2c3d4e5f60
"c:"="hd"
REG
    echo "a letter" >"$root/drive_c/readme.txt"
}

make_machine "$work/alpha" '"MSKernel32"="C:\\\\WINDOWS\\\\SYSTEM\\\\MSKernel32.vbs"'
make_infected "$work/alpha/drive_c/LOVE-LETTER-FOR-YOU.TXT.vbs"
make_infected "$work/alpha/drive_c/windows/system32/MSKernel32.vbs"
make_machine "$work/bravo" ''
echo "notes" >"$work/bravo/drive_c/windows/notes.txt"
mkdir -p "$work/charlie/share"
echo "minutes" >"$work/charlie/share/minutes.txt"
make_infected "$work/charlie/share/love.vbs"
make_infected "$stuck"
if [[ $(id -u) -eq 0 ]]; then
    chattr +i "$stuck" 2>/dev/null || { echo "SKIP: chattr +i is refused here, and root deletes any other file"; exit $SKIP; }
else
    chmod a-w "$(dirname "$stuck")"
fi
reg_before=$(cat "$work/bravo/system.reg")

cat >"$work/hosts.yml" <<EOF_INVENTORY
all:
  vars:
    ansible_connection: local
    ansible_become: false
    ansible_python_interpreter: "{{ ansible_playbook_python }}"
    orvane_program: "$program"
  hosts:
    alpha:
      orvane_machine: "$work/alpha"
      orvane_clean: true
      orvane_host_dir: "$work/alpha-host"
    bravo:
      orvane_machine: "$work/bravo"
      orvane_host_dir: "$work/bravo-host"
    charlie:
      orvane_paths: ["$work/charlie/share", "$work/charlie/stuck"]
      orvane_clean: true
      orvane_host_dir: "$work/charlie-host"
EOF_INVENTORY

: >"$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible ANSIBLE_LOCAL_TEMP=$work/ansible/tmp \
    ANSIBLE_REMOTE_TEMP=$work/ansible/remote ANSIBLE_PIPELINING=1 ANSIBLE_NOCOLOR=1
# The reports go to orvane-reports/ of the folder the playbook is run in.
reports=$work/orvane-reports
(cd "$work" && ansible-playbook -i "$work/hosts.yml" "$source/dist/ansible/site.yml") \
    >"$work/run.log" 2>&1 || fail "ansible-playbook failed:
$(cat "$work/run.log")"

expected_rows="host     mode         files examined  infected  deleted  deferred  not deleted  not examined  exit status  registry
alpha    clean                     3         2        2         0            0             0            1  repaired
bravo    report only               2         0        0         0            0             0            0  not changed; MSKernel32 absent, Win32DLL absent, WIN-BUGSFIX absent
charlie  clean                     3         2        1         0            1             0            2  not present
total                              8         4        3         0            1             0"
summary=$(cat "$reports/summary.txt") || fail "no summary on the controller"
echo "$summary"
[[ $(sed -n 1p <<<"$summary") == "Orvane scan of 3 hosts" ]] || fail "the summary's title is wrong"
rows=$(sed -n '3,7p' <<<"$summary")
[[ $rows == "$expected_rows" ]] || fail "the summary's rows differ:
$(diff <(echo "$expected_rows") <(echo "$rows"))"
grep -qx 'Exit status 2, something failed: charlie' <<<"$summary" || fail "the summary does not name the host that failed"
grep -q "^charlie: " <<<"$summary" && fail "a host that reported has a note"

# Each host's JSON lines reached the controller and stayed on the host.
for host in alpha bravo charlie; do
    cmp -s "$reports/$host.jsonl" "$work/$host-host/report.jsonl" || fail "$host's report was not fetched whole"
    [[ $(tail -c1 "$reports/$host.jsonl") == "" ]] || fail "$host's report does not end its last line"
done
grep -q '"event":"not-deleted"' "$reports/charlie.jsonl" || fail "charlie's report has no not-deleted line"

# What the scans left: cleaned where asked, untouched where only reported.
[[ ! -e $work/alpha/drive_c/LOVE-LETTER-FOR-YOU.TXT.vbs ]] || fail "alpha was not cleaned"
grep -q MSKernel32 "$work/alpha/system.reg" && fail "alpha's registry was not repaired"
[[ $(cat "$work/bravo/system.reg") == "$reg_before" ]] || fail "the report-only scan changed bravo's registry"
[[ ! -e $work/charlie/share/love.vbs ]] || fail "charlie's deletable file is still there"
[[ -e $stuck ]] || fail "the file that cannot be deleted is gone"
echo "playbook test passed"
