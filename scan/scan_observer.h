// What a scan tells as it goes: the four report operations of the main
// dialog, and what it did or could not do beyond the rows. The scan calls
// them from the thread that runs it, one at a time, in the order of events.
#pragma once

#include "framework/string.h"
#include "platform/base/windef.h"

// How an infected file was removed.
enum Removal { REMOVAL_DELETED, REMOVAL_DEFERRED, REMOVAL_NOT_DELETED, REMOVAL_MOVED };

// The status row of a removal: "Deleted", "Not deleted", "Moved to quarantine".
LPCSTR RemovalRowText(Removal removal);

class CScanObserver {
public:
    virtual ~CScanObserver() = default;

    virtual void SetStatusText(LPCSTR lpszText) = 0;
    virtual void EnableScanButton(BOOL bEnable) = 0;
    virtual void InsertResultRow(int nRow, LPCSTR lpszFile, LPCSTR lpszStatus) = 0;
    // The final verdict; bAllDone is false when something could not be done.
    virtual void ReportVerdict(LPCSTR lpszText, BOOL bAllDone) = 0;

    // lpszReason is empty unless the file was left for a reason of its own.
    virtual void ReportRemoval(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason);
    virtual void ReportNotExamined(LPCSTR lpszPath, LPCSTR lpszReason);
    // A file or folder left out of the sweep, unopened, as the scan was asked.
    virtual void ReportExcluded(LPCSTR lpszPath, BOOL bFolder);
    // With report-only: whether one of the worm's registry values is there.
    virtual void ReportRegistryValue(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bPresent);
};
