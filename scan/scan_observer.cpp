/*
 * Decides whether a scan's result counts as all done, and gives each observer event an empty body
 * so that a derived observer overrides only what it shows.
 */
#include "scan/scan_observer.h"

using namespace win;

bool ScanResult::AllDone() const
{
    // Deferred and moved files do not spoil it.
    return nNotDeleted == 0 && nNotExamined == 0 && registry.lResult == ERROR_SUCCESS;
}

// An observer hears only the events that it shows.
void CScanObserver::OnScanStarted() {}

void CScanObserver::OnExamining(LPCSTR) {}

void CScanObserver::OnFound(LPCSTR, const win::paths::Entry&, LPCSTR) {}

void CScanObserver::OnRemoved(LPCSTR, Removal, LPCSTR) {}

void CScanObserver::OnNotExamined(LPCSTR, LPCSTR) {}

void CScanObserver::OnExcluded(LPCSTR, BOOL) {}

void CScanObserver::OnRegistryBegun() {}

void CScanObserver::OnRegistryValue(LPCSTR, LPCSTR, BOOL) {}

void CScanObserver::OnRegistryOutcome(const RegistryOutcome&) {}

void CScanObserver::OnScanFinished(const ScanResult&) {}
