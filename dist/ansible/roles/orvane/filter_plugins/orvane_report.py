"""Filters that read the JSON lines of `orvane scan --json` into the fleet's summary."""

import json

COUNTS = ("files_examined", "infected", "deleted", "deferred", "not_deleted", "not_examined")

# What one line of a report may hold: an event is a flat object of a few
# hundred bytes and a path, and a count has the 20 digits of 64 bits at most. A line past these
# is unreadable, and the lines after it are read as usual.
MAX_LINE_SIZE = 1 << 20
MAX_DEPTH = 8
MAX_NUMBER_DIGITS = 20

EXIT_MEANINGS = {
    0: "nothing found",
    1: "infected files found, and all removed or reported",
    2: "something failed",
    126: "orvane could not be started",
    127: "orvane could not be started",
    130: "interrupted",
    137: "killed",
    143: "terminated, as at the timeout",
}


def printable(text):
    """text on one line: control characters and lone surrogates (bytes that
    were not UTF-8) as escapes."""
    return "".join(c if c.isprintable() else "\\x%02x" % ord(c) if ord(c) < 0x100 else "\\u%04x" % ord(c)
                   for c in str(text))


def is_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def bounded_int(digits):
    if len(digits.lstrip("-")) > MAX_NUMBER_DIGITS:
        raise ValueError("a number of %d digits" % len(digits))
    return int(digits)


def nests_too_deep(line):
    """True when the arrays and objects of line nest deeper than MAX_DEPTH;
    brackets inside strings do not count."""
    if line.count("[") + line.count("{") <= MAX_DEPTH:
        return False
    depth, in_string, escaped = 0, False, False
    for c in line:
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in "[{":
            depth += 1
            if depth > MAX_DEPTH:
                return True
        elif c in "]}":
            depth -= 1
    return False


def read_event(line):
    """The JSON value of one line, or None when it is not JSON or goes past
    the bounds."""
    if len(line) > MAX_LINE_SIZE or nests_too_deep(line):
        return None
    try:
        return json.loads(line, parse_int=bounded_int)
    except (ValueError, RecursionError):
        return None


def report_lines(text):
    """The lines of a report, split at newlines alone: a name may hold any
    other line separator (U+0085, U+2028...)."""
    lines = (text or "").split("\n")
    if lines[-1] == "":
        lines.pop()
    return lines


def orvane_report(text):
    """One host's report: its summary line (None when there is none or it is
    not whole), the registry line as the text report writes it, and how many
    lines were not JSON objects."""
    summary, reason, entries, unreadable = None, "", [], 0
    for line in report_lines(text):
        event = read_event(line)
        if not isinstance(event, dict):
            unreadable += 1
        elif event.get("event") == "registry":
            reason = str(event.get("reason", ""))
        elif event.get("event") == "registry-value":
            entries.append("%s %s" % (event.get("value"), "present" if event.get("present") else "absent"))
        elif event.get("event") == "summary":
            summary = event
    if summary is not None and not (all(is_count(summary.get(name)) for name in COUNTS + ("exit_status",))):
        summary, unreadable = None, unreadable + 1
    registry = ""
    if summary is not None:
        registry = str(summary.get("registry", ""))
        if reason:
            registry += ": " + reason
        if entries:
            registry += "; " + ", ".join(entries)
    return {"summary": summary, "registry": printable(registry), "unreadable": unreadable}


def orvane_fleet(hosts):
    """The summary's rows, totals and exit statuses from a list of hosts, each
    {host, scanned: {clean, rc, stderr} or None, report: JSON lines or None}."""
    rows, totals, exits = [], dict.fromkeys(COUNTS, 0), {}
    for host in hosts:
        scanned = host.get("scanned") or {}
        report = orvane_report(host.get("report")) if host.get("report") is not None else None
        summary = report["summary"] if report else None
        rc = scanned.get("rc")
        row = {"host": printable(host["host"]), "mode": "", "counts": None, "registry": "", "exit": "", "note": ""}
        if scanned:
            row["mode"] = "clean" if str(scanned.get("clean")).lower() == "true" else "report only"
        if str(rc).isdigit():
            row["exit"] = int(rc)
        if summary is not None:
            row["counts"] = [summary[name] for name in COUNTS]
            row["registry"] = report["registry"]
            for name in COUNTS:
                totals[name] += summary[name]
            if row["exit"] == "":
                row["exit"] = summary["exit_status"]
            elif row["exit"] != summary["exit_status"]:
                row["note"] = "the summary line says exit status %d" % summary["exit_status"]
        elif not scanned:
            row["note"] = "not scanned: the host failed, or could not be reached, before its scan"
        else:
            lines = str(scanned.get("stderr", "")).strip().splitlines()
            row["note"] = "no summary" + (": " + printable(lines[0]) if lines else "")
        if report and report["unreadable"]:
            unreadable = report["unreadable"]
            row["note"] += "; " if row["note"] else ""
            row["note"] += "%d line%s of the report unreadable" % (unreadable, "" if unreadable == 1 else "s")
        if row["exit"] != "":
            exits.setdefault(row["exit"], []).append(row["host"])
        rows.append(row)
    statuses = [{"status": status, "meaning": EXIT_MEANINGS.get(status, "unknown"), "hosts": names}
                for status, names in sorted(exits.items())]
    return {"rows": rows, "totals": [totals[name] for name in COUNTS], "exits": statuses}


class FilterModule:
    def filters(self):
        return {"orvane_report": orvane_report, "orvane_fleet": orvane_fleet}
