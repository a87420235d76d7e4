// `orvane scan PATH...`: each file or folder scanned in turn, as drive C: of
// a machine of its own that has no registry and is never started again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/file_list.h"
#include "ui/interrupt_watch.h"
#include "ui/scan_extras.h"
#include "ui/scan_report.h"
#include "ui/terminal_lines.h"

// The most files of one folder, named in a row, that are scanned as one,
// their heads read ahead as a folder's are.
constexpr std::size_t MAX_FOLDER_RUN = 4096;

// Scans the paths, then those of the list as it is read, until an interrupt
// or a failed write; a path that is not there is told on standard error and
// the others are scanned all the same. The summary of them all. With
// nMaxRun 1 each file is scanned on its own, with the same output.
ScanSummary ScanPaths(const std::vector<std::filesystem::path>& paths, CFileList* pList, bool bReportOnly,
                      CScanReport& report, CTerminalLines& lines, CInterruptWatch& interrupts,
                      const ScanExtras& extras = {}, std::size_t nMaxRun = MAX_FOLDER_RUN);

// Why a path named could not be opened, from OpenPathOnce's error.
std::string PathOpenError(int error);
