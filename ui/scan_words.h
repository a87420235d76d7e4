// The words that the dialog and the command line both use for what a scan
// does: its steps, a removal's row, and the verdict, true for the target.
#pragma once

#include "framework/string.h"
#include "scan/scan_observer.h"
#include "scan/scan_target.h"

// The steps of a scan, as the status line shows them.
inline constexpr LPCSTR SCAN_FILES_TEXT = "Scan files";
inline constexpr LPCSTR SCAN_REGISTRY_TEXT = "Scan registry";
inline constexpr LPCSTR SCAN_COMPLETE_TEXT = "System scan complete";

// The verdict of a command-line scan that Ctrl+C or SIGTERM ended.
inline constexpr LPCSTR INTERRUPTED_VERDICT =
    "The scan was interrupted: what is above covers the files examined so far.";

// The status of a removal's row: "Deleted", "Not deleted", "Moved to quarantine".
LPCSTR RemovalRowText(Removal removal);

// The verdict: its first line, then one line for each kind of thing that
// could not be done.
CString VerdictText(const ScanResult& result, const ScanTarget& target);

// The command line's exit status for a scan that ran to its end: 0 nothing
// found, 1 found and all removed (or found, examining only), 2 something
// not done, or files and folders of which none was examined.
int ExitStatus(const ScanResult& result, const ScanTarget& target);
