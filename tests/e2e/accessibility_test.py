#!/usr/bin/python3
"""A screen-reader user's scan, through AT-SPI alone: reads the main dialog's
controls, presses Scan by its action, reads the verdict box and presses OK,
reaches the last of 60 result rows by wheel and by keyboard, and answers the
exit question. Usage: accessibility_test.py LIST_POINT_X LIST_POINT_Y"""
import subprocess
import sys
import time

import pyatspi

WAIT_SECONDS = 20
MAIN = "VBS.LoveLetter Detection & Clean"
RESTART = "You need to restart you computer in order to complete the disinfection process."
ROWS = 60


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while True:
        try:
            found = probe()
        except Exception:  # an object may go away while it is read
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            fail(f"waited {seconds}s for {what}")
        time.sleep(0.1)


def state_names(accessible):
    return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "orvane":
            return app
    return None


def window(role, name, text=None):
    """The showing window of the role and name, with a label reading text when given."""
    app = program()
    for child in app or []:
        if child.getRole() != role or child.name != name or "showing" not in state_names(child):
            continue
        if text is None or any(c.name == text for c in controls(child)):
            return child
    return None


def controls(win):
    return list(win.getChildAtIndex(0))


def action_of(accessible):
    action = accessible.queryAction()
    return action.getName(0), action.getKeyBinding(0)


def press(accessible, expected_action):
    action = accessible.queryAction()
    if action.getName(0) != expected_action:
        fail(f"{accessible.name!r} offers {action.getName(0)!r}, not {expected_action!r}")
    action.doAction(0)


def named(items, role, name):
    for item in items:
        if item.getRole() == role and item.name == name:
            return item
    fail(f"no {pyatspi.Role(role)} named {name!r} among {[(c.getRoleName(), c.name) for c in items]}")


def check_main_dialog(main):
    # role, name, states it has, states it has not, (action, key binding)
    expected = [
        (pyatspi.ROLE_PUSH_BUTTON, "Scan", {"focusable", "focused", "enabled", "sensitive", "is default", "showing"},
         set(), ("click", "<Alt>s")),
        (pyatspi.ROLE_PUSH_BUTTON, "Exit", {"focusable", "enabled", "showing"}, {"focused", "is default"},
         ("click", "<Alt>e")),
        (pyatspi.ROLE_LABEL, "Detects and removes: VBS.LoveLetter.A, VBS.LoveLetter.B, VBS.LoveLetter.C, "
         "VBS.LoveLetter.D, VBS.LoveLetter.E", {"showing", "enabled"}, {"focusable"}, None),
        (pyatspi.ROLE_TABLE, "", {"focusable", "showing", "enabled"}, {"focused"}, None),
        (pyatspi.ROLE_LABEL, "Press Scan button to start scan", {"showing"}, {"focusable"}, None),
        (pyatspi.ROLE_LABEL, "For a complete protection against viruses please download Trevasco from:",
         {"showing"}, {"focusable"}, None),
        (pyatspi.ROLE_SEPARATOR, "", {"showing"}, {"focusable"}, None),
        (pyatspi.ROLE_SEPARATOR, "", {"showing"}, {"focusable"}, None),
        (pyatspi.ROLE_LINK, "www.example.com", {"focusable", "showing", "enabled"}, {"focused"},
         ("activate", "")),
        (pyatspi.ROLE_ICON, "", {"showing"}, {"focusable"}, None),
    ]
    found = controls(main)
    if len(found) != len(expected):
        fail(f"{len(found)} controls, expected {len(expected)}: {[(c.getRoleName(), c.name) for c in found]}")
    for control, (role, name, has, has_not, action) in zip(found, expected):
        what = f"{pyatspi.Role(role)} {name!r}"
        if control.getRole() != role or control.name != name:
            fail(f"found {control.getRoleName()} {control.name!r} where {what} belongs")
        states = state_names(control)
        if not has <= states or has_not & states:
            fail(f"{what} has states {sorted(states)}; needs {sorted(has)}, not {sorted(has_not)}")
        if action and action_of(control) != action:
            fail(f"{what} offers action and key {action_of(control)}, expected {action}")
    status = found[4].queryText()
    if status.getText(0, -1) != "Press Scan button to start scan":
        fail(f"the status line reads {status.getText(0, -1)!r} as text")
    table = found[3].queryTable()
    headers = [table.getColumnDescription(c) for c in range(table.nColumns)]
    if headers != ["Files", "Status"]:
        fail(f"the results list's columns are {headers}")


def table_of(main):
    return named(controls(main), pyatspi.ROLE_TABLE, "")


def cell_showing(main, row):
    cell = table_of(main).queryTable().getAccessibleAt(row, 0)
    return "showing" in state_names(cell)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def main_test(list_x, list_y):
    wait_for("the program on the accessibility bus", program)
    main = wait_for("the main dialog", lambda: window(pyatspi.ROLE_DIALOG, MAIN))
    wait_for("the idle status", lambda: "Press Scan button to start scan" in [c.name for c in controls(main)])
    check_main_dialog(main)

    press(named(controls(main), pyatspi.ROLE_PUSH_BUTTON, "Scan"), "click")
    verdict = wait_for("the verdict box", lambda: window(pyatspi.ROLE_ALERT, "Information", RESTART), 60)
    text = named(controls(verdict), pyatspi.ROLE_LABEL, RESTART).queryText()
    if text.getText(0, -1) != RESTART:
        fail(f"the verdict reads {text.getText(0, -1)!r}")
    press(named(controls(verdict), pyatspi.ROLE_PUSH_BUTTON, "OK"), "click")
    wait_for("the verdict box to close", lambda: window(pyatspi.ROLE_ALERT, "Information") is None)
    wait_for("the status line to say the scan is complete",
             lambda: "System scan complete" in [c.name for c in controls(main)])

    table = table_of(main).queryTable()
    if table.nRows != ROWS:
        fail(f"the results list has {table.nRows} rows, expected {ROWS}")
    last = [table.getAccessibleAt(ROWS - 1, c).name for c in range(2)]
    if not last[0].startswith("C:\\") or last[1] != "Deleted":
        fail(f"the last row reads {last}")
    if cell_showing(main, ROWS - 1):
        fail("the last row shows before the list was scrolled")

    # By wheel: the pointer over the list, turned towards the user.
    xdotool("mousemove", str(list_x), str(list_y))
    for _ in range(ROWS // 3 + 1):
        xdotool("click", "5")
    wait_for("the wheel to bring the last row into view", lambda: cell_showing(main, ROWS - 1))

    # By keyboard: the list takes the focus, Home goes up, End down to the last row.
    table_accessible = table_of(main)
    if not table_accessible.queryComponent().grabFocus():
        fail("the results list does not take the focus")
    wait_for("the results list to have the focus", lambda: "focused" in state_names(table_of(main)))
    xdotool("key", "Home")
    wait_for("Home to show the first row only", lambda: cell_showing(main, 0) and not cell_showing(main, ROWS - 1))
    xdotool("key", "End")
    wait_for("End to show and select the last row", lambda: cell_showing(main, ROWS - 1) and "selected" in state_names(
        table_of(main).queryTable().getAccessibleAt(ROWS - 1, 0)))

    press(named(controls(main), pyatspi.ROLE_PUSH_BUTTON, "Exit"), "click")
    question = wait_for("the exit question",
                        lambda: window(pyatspi.ROLE_ALERT, "Information", "Are you sure you want to exit ?"))
    yes = named(controls(question), pyatspi.ROLE_PUSH_BUTTON, "Yes")
    if action_of(yes) != ("click", "<Alt>y") or "is default" not in state_names(yes):
        fail(f"Yes offers {action_of(yes)} with states {sorted(state_names(yes))}")
    press(yes, "click")


if __name__ == "__main__":
    main_test(int(sys.argv[1]), int(sys.argv[2]))
    print("PASS")
