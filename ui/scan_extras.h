// What `orvane scan` adds to a scan beyond the scan core's own choices.
#pragma once

class CExclusions;
class CQuarantine;

#include <string>
#include <unordered_map>

struct ScanExtras {
    const CExclusions* pExclusions = nullptr;  // what is left out, unopened
    CQuarantine* pQuarantine = nullptr;        // where infected files go in place of a deletion
    std::string namedPath;                     // a file or folder scanned: the PATH as it was named
    // Files of one folder scanned together: each one's path on drive C:, and
    // the PATH that named it.
    std::unordered_map<std::string, std::string> namedFiles;
};
