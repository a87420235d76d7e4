#!/usr/bin/python3
"""A screen-reader user's scan, through AT-SPI alone: reads the main dialog's
controls, presses Scan by its action, reads the verdict box and presses OK,
reaches the last of 60 result rows by wheel and by keyboard and hears every
arrow key, opens About from the system menu, and answers the exit question.
Usage: accessibility_test.py LIST_POINT_X LIST_POINT_Y"""
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

WAIT_SECONDS = 20
MAIN = "VBS.LoveLetter Detection & Clean"
RESTART = "You need to restart you computer in order to complete the disinfection process."
ROWS = 60


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class Events:
    """The events of the given kinds that the program sends, as a screen reader hears them."""

    def __init__(self, *kinds):
        self.seen = []
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self.heard, kind)

    def heard(self, event):
        self.seen.append((event.type, event.source, event.detail1))

    def of(self, kind, source=None, detail1=None):
        return [e for e in self.seen if e[0] == kind and (source is None or source(e[1]))
                and (detail1 is None or e[2] == detail1)]


def pump_events():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe, seconds=WAIT_SECONDS):
    deadline = time.monotonic() + seconds
    while True:
        pump_events()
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
        (pyatspi.ROLE_TABLE, "Results", {"focusable", "showing", "enabled"}, {"focused"}, None),
        (pyatspi.ROLE_STATUS_BAR, "Press Scan button to start scan", {"showing"}, {"focusable"}, None),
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
    header_objects = [table.getColumnHeader(c) for c in range(table.nColumns)]
    if [(h.getRole(), h.name) for h in header_objects] != [(pyatspi.ROLE_TABLE_COLUMN_HEADER, "Files"),
                                                          (pyatspi.ROLE_TABLE_COLUMN_HEADER, "Status")]:
        fail(f"the column headers are {[(h.getRoleName(), h.name) for h in header_objects]}")


def table_of(main):
    return named(controls(main), pyatspi.ROLE_TABLE, "Results")


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def check_cell(table, row, column):
    """A cell knows its place in the table and lies on screen inside the table."""
    cell = table.queryTable().getAccessibleAt(row, column)
    position = tuple(cell.queryTableCell().position)[-2:]
    if position != (row, column) or cell.queryTableCell().get_table() != table:
        fail(f"the cell at {row}, {column} says it is at {position}")
    x, y, width, height = extents(cell)
    tx, ty, twidth, theight = extents(table)
    if width <= 0 or height <= 0 or x < tx or y < ty or x + width > tx + twidth or y + height > ty + theight:
        fail(f"the cell at {row}, {column} lies at {(x, y, width, height)}, outside the table at "
             f"{(tx, ty, twidth, theight)}")


def check_arrow_events(main, events, key, row):
    """One arrow key: GTK's list events, and the row selected alone."""
    table = table_of(main)
    events.seen.clear()
    xdotool("key", key)
    in_row = lambda source: source.getRole() == pyatspi.ROLE_TABLE_CELL and \
        tuple(source.queryTableCell().position)[-2:][0] == row
    is_table = lambda source: source == table
    for kind, source, detail1 in [("object:active-descendant-changed", is_table, None),
                                  ("object:selection-changed", is_table, None),
                                  ("object:state-changed:selected", in_row, 1),
                                  ("object:state-changed:focused", in_row, 1)]:
        wait_for(f"{kind} for row {row} after {key}", lambda: events.of(kind, source, detail1))
    selected = table.queryTable().getSelectedRows()
    if list(selected) != [row]:
        fail(f"after {key} the selected rows are {list(selected)}, expected [{row}]")
    selection = table.querySelection()
    chosen = selection.getSelectedChild(0)
    if selection.nSelectedChildren != 1 or tuple(chosen.queryTableCell().position)[-2:] != (row, 0):
        fail(f"after {key} the selection holds {selection.nSelectedChildren} children")


def menu_window():
    """The open system menu: a window holding a menu."""
    for child in program() or []:
        if child.getRole() == pyatspi.ROLE_WINDOW and child.childCount and \
                child.getChildAtIndex(0).getRole() == pyatspi.ROLE_MENU:
            return child.getChildAtIndex(0)
    return None


def open_about_from_system_menu(events):
    """The menu key opens the system menu; About is found in it and chosen by its action."""
    events.seen.clear()
    xdotool("key", "Menu")
    menu = wait_for("the system menu", menu_window)
    items = [(item.getRole(), item.name) for item in menu]
    expected = [(pyatspi.ROLE_MENU_ITEM, name) for name in ["Restore", "Move", "Size", "Minimize", "Maximize"]] + \
        [(pyatspi.ROLE_SEPARATOR, ""), (pyatspi.ROLE_MENU_ITEM, "Close"), (pyatspi.ROLE_SEPARATOR, ""),
         (pyatspi.ROLE_MENU_ITEM, "About Orvane...")]
    if menu.name != "System" or items != expected:
        fail(f"the system menu {menu.name!r} holds {[(pyatspi.Role(r), n) for r, n in items]}")
    wait_for("the menu's showing event", lambda: events.of("object:state-changed:showing", lambda s: s == menu, 1))
    restore, move, close, about = menu[0], menu[1], menu[6], menu[8]
    if "enabled" in state_names(restore) or not {"enabled", "showing"} <= state_names(move):
        fail(f"Restore has {sorted(state_names(restore))}, Move {sorted(state_names(move))}")
    if not {"selected", "focused"} <= state_names(restore):
        fail("the menu opened by the keyboard does not highlight its first entry")
    selection = menu.querySelection()
    if selection.nSelectedChildren != 1 or selection.getSelectedChild(0) != restore:
        fail(f"the menu's selection holds {selection.nSelectedChildren} entries, not Restore")
    if action_of(about) != ("click", "a") or action_of(close) != ("click", "c;;<Alt>F4"):
        fail(f"About offers {action_of(about)}, Close {action_of(close)}")
    xdotool("key", "Down")
    wait_for("the focus on Move after Down", lambda: events.of("object:state-changed:focused", lambda s: s == move, 1))
    press(about, "click")
    about_box = wait_for("the About box", lambda: window(pyatspi.ROLE_DIALOG, "About Vantrel"))
    wait_for("the system menu to close", lambda: menu_window() is None)
    press(named(controls(about_box), pyatspi.ROLE_PUSH_BUTTON, "OK"), "click")
    wait_for("the About box to close", lambda: window(pyatspi.ROLE_DIALOG, "About Vantrel") is None)


def cell_showing(main, row):
    cell = table_of(main).queryTable().getAccessibleAt(row, 0)
    return "showing" in state_names(cell)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def main_test(list_x, list_y):
    events = Events("object:active-descendant-changed", "object:selection-changed", "object:state-changed")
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
    check_cell(table_of(main), ROWS - 1, 1)
    for key, row in [("Up", ROWS - 2), ("Up", ROWS - 3), ("Down", ROWS - 2), ("Home", 0)]:
        check_arrow_events(main, events, key, row)

    open_about_from_system_menu(events)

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
