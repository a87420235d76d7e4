"""The fleet summary's filter on the reports a host may send back: whole,
cut short, damaged or hostile. Usage: fleet_summary_test.py FILTER_PLUGINS_DIR"""

import sys
import unittest

sys.path.insert(0, sys.argv.pop(1))
from orvane_report import orvane_fleet  # noqa: E402

SUMMARY = ('{"event":"summary","files_examined":3,"infected":1,"deleted":1,"deferred":0,'
           '"not_deleted":0,"not_examined":0,"registry":"%s","exit_status":%d}')
CLEANED = {"clean": True, "rc": 1, "stderr": ""}

# name, scanned, report, counts, registry, exit status, note
CASES = [
    ("whole report", CLEANED, SUMMARY % ("repaired", 1), [3, 1, 1, 0, 0, 0], "repaired", 1, ""),
    ("report-only registry entries", {"clean": False, "rc": 1},
     '{"event":"registry-value","key":"k","value":"MSKernel32","present":true}\n'
     '{"event":"registry-value","key":"k","value":"Win32DLL","present":false}\n' + SUMMARY % ("not changed", 1),
     [3, 1, 1, 0, 0, 0], "not changed; MSKernel32 present, Win32DLL absent", 1, ""),
    ("reason with a newline and a byte that was not UTF-8", CLEANED,
     '{"event":"registry","result":"could not be repaired","reason":"disk\\nfull \\udcff"}\n'
     + SUMMARY % ("could not be repaired", 1),
     [3, 1, 1, 0, 0, 0], "could not be repaired: disk\\x0afull \\udcff", 1, ""),
    ("cut short before the summary", {"clean": True, "rc": 137, "stderr": "Killed\nmore"},
     '{"event":"found","path":"C:\\\\a.vbs"}', None, "", 137, "no summary: Killed"),
    ("damaged lines around a whole summary", CLEANED, "not json\n[1]\n" + SUMMARY % ("repaired", 1),
     [3, 1, 1, 0, 0, 0], "repaired", 1, "2 lines of the report unreadable"),
    ("summary with a count that is not one", CLEANED, SUMMARY.replace('"infected":1', '"infected":-4') % ("x", 1),
     None, "", 1, "no summary; 1 line of the report unreadable"),
    ("exit status unlike the summary's", CLEANED, SUMMARY % ("repaired", 2), [3, 1, 1, 0, 0, 0], "repaired", 1,
     "the summary line says exit status 2"),
    ("an array nested a hundred thousand deep", CLEANED, "[" * 100000 + "\n" + SUMMARY % ("repaired", 1),
     [3, 1, 1, 0, 0, 0], "repaired", 1, "1 line of the report unreadable"),
    ("a line of two megabytes", CLEANED, '{"event":"found","path":"%s"}\n' % ("a" * (2 << 20)) + SUMMARY % ("x", 1),
     [3, 1, 1, 0, 0, 0], "x", 1, "1 line of the report unreadable"),
    ("a count of 4000 digits", CLEANED, SUMMARY.replace('"infected":1', '"infected":' + "9" * 4000) % ("x", 1),
     None, "", 1, "no summary; 1 line of the report unreadable"),
    ("names with line separators of Unicode", CLEANED,
     '{"event":"found","path":"C:\\\\a\u0085b.vbs"}\n{"event":"deleted","path":"C:\\\\c\u2028d\u2029.vbs"}\n'
     '{"event":"registry","reason":"x\u2028z"}\n' + SUMMARY % ("repaired", 1),
     [3, 1, 1, 0, 0, 0], "repaired: x\\u2028z", 1, ""),
    ("not scanned", None, None, None, "", "", "not scanned: the host failed, or could not be reached, before its scan"),
]


class FleetSummaryTest(unittest.TestCase):
    def test_rows(self):
        for name, scanned, report, counts, registry, status, note in CASES:
            with self.subTest(name):
                row = orvane_fleet([{"host": "h", "scanned": scanned, "report": report}])["rows"][0]
                self.assertEqual((row["counts"], row["registry"], row["exit"], row["note"]),
                                 (counts, registry, status, note))

    def test_totals_and_exit_statuses(self):
        fleet = orvane_fleet([{"host": name, "scanned": scanned, "report": report}
                              for name, scanned, report, *_ in CASES])
        self.assertEqual(fleet["totals"], [24, 8, 8, 0, 0, 0])
        self.assertEqual([(e["status"], len(e["hosts"])) for e in fleet["exits"]], [(1, 10), (137, 1)])


if __name__ == "__main__":
    unittest.main()
