// What `orvane scan` adds to a scan beyond the scan core's own choices.
#pragma once

class CExclusions;
class CQuarantine;

struct ScanExtras {
    const CExclusions* pExclusions = nullptr;  // what is left out, unopened
    CQuarantine* pQuarantine = nullptr;        // where infected files go in place of a deletion
};
