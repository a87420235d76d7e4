// `orvane scan PATH...`: each file or folder scanned in turn, as drive C: of
// a machine of its own that has no registry and is never started again.
#pragma once

#include <filesystem>
#include <vector>

#include "ui/interrupt_watch.h"
#include "ui/scan_extras.h"
#include "ui/scan_report.h"
#include "ui/terminal_lines.h"

// Scans the paths until an interrupt or a failed write; a path that is not
// there is told on standard error and the others are scanned all the same.
// The summary of them all.
ScanSummary ScanPaths(const std::vector<std::filesystem::path>& paths, bool bReportOnly, CScanReport& report,
                      CTerminalLines& lines, CInterruptWatch& interrupts, const ScanExtras& extras = {});
