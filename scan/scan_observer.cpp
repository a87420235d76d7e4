#include "scan/scan_observer.h"

// An observer that shows only the rows and the verdict tells nothing more.
void CScanObserver::ReportRemoval(LPCSTR, Removal, LPCSTR) {}

void CScanObserver::ReportNotExamined(LPCSTR, LPCSTR) {}

void CScanObserver::ReportRegistryValue(LPCSTR, LPCSTR, BOOL) {}
