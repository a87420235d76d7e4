// `orvane scan PATH...`: each file or folder scanned in turn, as drive C: of
// a machine of its own that has no registry and is never started again.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ui/file_list.h"
#include "ui/interrupt_watch.h"
#include "ui/scan_extras.h"
#include "ui/scan_report.h"
#include "ui/terminal_lines.h"

// Scans the paths, then those of the list as it is read, until an interrupt
// or a failed write; a path that is not there is told on standard error and
// the others are scanned all the same. The summary of them all.
ScanSummary ScanPaths(const std::vector<std::filesystem::path>& paths, CFileList* pList, bool bReportOnly,
                      CScanReport& report, CTerminalLines& lines, CInterruptWatch& interrupts,
                      const ScanExtras& extras = {});

// Why a path named could not be opened, from OpenPathOnce's error.
std::string PathOpenError(int error);
