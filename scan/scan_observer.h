// What a scan tells as it goes, in the scan's own terms: what it found, how
// it removed it, what it could not examine, what came of the registry and of
// the whole scan. Each face decides what to show of it. The scan calls the
// observer from the thread that runs it, one call at a time, in the order of
// events; once cancelled it tells nothing more.
#pragma once

#include "framework/string.h"
#include "platform/base/windef.h"
#include "platform/kernel32/paths.h"

// How an infected file was removed.
enum Removal { REMOVAL_DELETED, REMOVAL_DEFERRED, REMOVAL_NOT_DELETED, REMOVAL_MOVED };

// What the registry held before its repair.
enum RegistryState { REGISTRY_NOT_PRESENT, REGISTRY_NOTHING_TO_REPAIR, REGISTRY_REPAIRED };

// What a cleaning scan sets the start page to, every time.
inline constexpr LPCSTR BLANK_START_PAGE = "about:blank";

// The start page as the registry held it before the scan, and whether the
// scan set it to BLANK_START_PAGE.
struct StartPageOutcome {
    enum Held { UNREAD, NOT_SET, TEXT, LONG_TEXT, NOT_TEXT };
    Held held = UNREAD;  // UNREAD: nothing is told of it, as where its key is missing
    CString strText;     // TEXT: the text it held
    DWORD dwSize = 0;    // LONG_TEXT: the size of a text too long to show
    BOOL bSet = FALSE;   // this scan set it to BLANK_START_PAGE
};

// What came of the registry's repair, or, examining only, of reading it.
struct RegistryOutcome {
    RegistryState state = REGISTRY_NOT_PRESENT;  // not looked at when examining only
    LONG lResult = 0;                            // the first failure kept; ERROR_SUCCESS when none
    CString strReason;                           // why it failed, as a clause: "access to it was denied"
    StartPageOutcome startPage;
};

// The files a scan counted, by what became of them.
struct ScanCounts {
    int nExamined = 0;
    int nInfected = 0;
    int nDeleted = 0;
    int nDeferred = 0;
    int nNotDeleted = 0;
    int nNotExamined = 0;
    int nMoved = 0;
    int nExcluded = 0;

    ScanCounts& operator+=(const ScanCounts& other)
    {
        nExamined += other.nExamined;
        nInfected += other.nInfected;
        nDeleted += other.nDeleted;
        nDeferred += other.nDeferred;
        nNotDeleted += other.nNotDeleted;
        nNotExamined += other.nNotExamined;
        nMoved += other.nMoved;
        nExcluded += other.nExcluded;
        return *this;
    }
};

// What a whole scan came to.
struct ScanResult : ScanCounts {
    BOOL bReportOnly = FALSE;  // nothing was to be deleted, deferred or repaired
    RegistryOutcome registry;  // a target without a registry has none to report

    // Whether everything was done: every infected file removed, every file
    // and folder examined, the registry repaired.
    bool AllDone() const;
};

class CScanObserver {
public:
    virtual ~CScanObserver() = default;

    // The scan began; its counts are 0.
    virtual void OnScanStarted();
    // The file about to be examined.
    virtual void OnExamining(LPCSTR lpszPath);
    // An infected file, with the entry it was examined through and the
    // variant found in it.
    virtual void OnFound(LPCSTR lpszPath, const win::paths::Entry& examined, LPCSTR lpszDetection);
    // What became of the infected file last found; lpszReason is empty unless
    // it was left for a reason of its own.
    virtual void OnRemoved(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason);
    virtual void OnNotExamined(LPCSTR lpszPath, LPCSTR lpszReason);
    // A file or folder left out of the sweep, unopened, as the scan was asked.
    virtual void OnExcluded(LPCSTR lpszPath, BOOL bFolder);
    // The sweep is over and the registry's turn has come.
    virtual void OnRegistryBegun();
    // Examining only: whether one of the worm's registry values is there.
    virtual void OnRegistryValue(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bPresent);
    virtual void OnRegistryOutcome(const RegistryOutcome& outcome);
    // The scan ran to its end.
    virtual void OnScanFinished(const ScanResult& result);
};
