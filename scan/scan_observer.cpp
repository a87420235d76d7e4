#include "scan/scan_observer.h"

// An observer that shows only the rows and the verdict tells nothing more.
void CScanObserver::ReportRemoval(LPCSTR, Removal, LPCSTR) {}

void CScanObserver::ReportNotExamined(LPCSTR, LPCSTR) {}

void CScanObserver::ReportExcluded(LPCSTR, BOOL) {}

void CScanObserver::ReportRegistryValue(LPCSTR, LPCSTR, BOOL) {}

LPCSTR RemovalRowText(Removal removal)
{
    if (removal == REMOVAL_MOVED)
        return "Moved to quarantine";
    return removal == REMOVAL_NOT_DELETED ? "Not deleted" : "Deleted";
}
