// One scan of the machine: sweeps every fixed drive depth-first, examines
// every file, removes the infected ones and repairs the registry, telling an
// observer everything as it goes and what it all came to. Run it on a thread
// of its own; another thread may only set m_bCancel and read m_nExamined
// meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "framework/string.h"
#include "platform/kernel32/paths.h"
#include "scan/cancel_flag.h"
#include "scan/move_instead.h"
#include "scan/read_ahead_kind.h"
#include "scan/scan_observer.h"
#include "scan/scan_target.h"

// What examining one file came to.
struct ExaminedFile {
    enum Outcome { PASSED_OVER, NOT_OPENED, NOT_READ, CLEAN, INFECTED };
    Outcome outcome = PASSED_OVER;
    DWORD dwError = 0;                   // why it was not opened or read
    const char* pszDetection = nullptr;  // the variant found in an infected file
    win::paths::Entry entry;             // an infected file, as it was examined
};

class CSweepAhead;

class CScan {
public:
    explicit CScan(CScanObserver& observer);
    ~CScan();
    CScan(const CScan&) = delete;
    CScan& operator=(const CScan&) = delete;

    // Why the machine in use cannot be scanned, naming it; empty when it can.
    static CString MachineProblem();

    // The platform kind that the machine reports: 1 for the Windows 95
    // family, 2 for the NT family, 0 for any other.
    static short PlatformKind();

    // The whole scan: resets the counts, sweeps the fixed drives, repairs
    // the registry and tells the result. After m_bCancel is set it stops at
    // the next check point and tells nothing more.
    void Run();
    // Takes the target of the next run; from now on the platform calls act
    // on its machine.
    void UseTarget(const ScanTarget& target);
    // What the scan came to, or has come to so far.
    ScanResult Result() const;

    // The sweep of one folder, one file at a time (scan/scan_folder.cpp);
    // hParentFind is the search that found the folder, -1 for a drive root.
    void ScanFolder(LPCSTR lpszFolder, intptr_t hParentFind);
    // Examines one file and handles what was found: the file that the search
    // hFind found last, shown as lpszPath, or with -1 the file lpszPath names.
    void CheckFile(LPCSTR lpszPath, intptr_t hFind);
    // Counts, reports and removes what examining the file at lpszPath found;
    // the status line shows the path already.
    void HandleExamined(LPCSTR lpszPath, const ExaminedFile& examined);
    // Deletes the examined file, or has it deleted at the next start of
    // Windows. m_strRemovalReason tells why a file was left where it is.
    Removal RemoveFile(const win::paths::Entry& examined);
    // With m_pMoveInstead: moves the examined file away in place of deleting
    // it, or, where it cannot leave its folder now, removes it as RemoveFile
    // does (scan/move_removal.cpp).
    Removal MoveOrRemove(LPCSTR lpszPath, const ExaminedFile& examined);
    int WriteWininitEntry(CString strHeader, const win::paths::Entry& existing, CString strNew);
    void RepairRegistry();
    BOOL UserRegistryReadable();
    // Whether the registry is there and holds anything the repair changes.
    RegistryState LookAtRegistry();
    // The start page as the registry holds it now.
    StartPageOutcome ReadStartPage();

    // What the scan did and could not do, counted and told (scan/scan_outcome.cpp).
    void NoteNotExamined(LPCSTR lpszPath, LPCSTR lpszReason);
    void NoteRemoval(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason);
    // True, telling the observer, when the entry is left out of the sweep.
    bool NoteIfExcluded(const std::string& strPath, bool bFolder);
    void NoteRegistryResult(LONG lResult);

    int m_nInfected;
    short m_nPlatform;
    CCancelFlag m_bCancel;

    // What the current scan examined and could not do; set to 0 when a scan
    // starts. Progress reads m_nExamined while the scan runs.
    std::atomic<int> m_nExamined{0};
    int m_nDeleted = 0;
    int m_nDeferred = 0;
    int m_nNotDeleted = 0;
    int m_nNotExamined = 0;
    LONG m_lRegistryResult = 0;
    BOOL m_bUserRegistryFailed = FALSE;  // the failure kept is of the user registry
    // The files counted as infected, by volume and file number.
    std::set<std::pair<unsigned long long, unsigned long long>> m_infectedFiles;
    CString m_strRemovalReason;
    // Examine and report only: nothing is deleted, deferred or repaired.
    BOOL m_bReportOnly = FALSE;
    // Sweep with one file at a time instead of reading the heads ahead.
    BOOL m_bOneAtATime = FALSE;
    // The reader that reads the heads ahead.
    ReadAheadKind m_readAhead = ChosenReadAhead();
    ScanTarget m_target;
    // Set by the registry repair, before its first change.
    RegistryState m_registryState = REGISTRY_NOT_PRESENT;
    CString m_strRegistryNeeds;  // what the repair found to change: "MSKernel32, Start Page"
    StartPageOutcome m_startPage;
    // Whether a file or folder of the sweep (its Windows path) is left out,
    // unopened; called from the sweep's threads, several at a time. Empty:
    // nothing is.
    std::function<bool(const std::string& strPath, bool bFolder)> m_isExcluded;
    int m_nExcluded = 0;
    // Where infected files go in place of a deletion; null: they are deleted.
    CMoveInstead* m_pMoveInstead = nullptr;
    int m_nMoved = 0;

private:
    void ResetCounts();
    void SweepDrive(LPCSTR lpszDriveRoot, std::unique_ptr<CSweepAhead>& pSweepAhead);
    void SweepFiles(std::unique_ptr<CSweepAhead>& pSweepAhead);
    // Makes the reader ahead unless there is one or the sweep takes one
    // file at a time; leaves it null where it cannot be made.
    void MakeSweepAhead(std::unique_ptr<CSweepAhead>& pSweepAhead);
    // Counts, reports and removes, in the sweep's order, what it found.
    void HandleSweep(CSweepAhead& sweepAhead);
    bool IsNewInfectedFile(const win::paths::FileIdentity& identity);
    RegistryOutcome OutcomeOfRegistry() const;
    // Why this scan's registry could not be repaired, as a clause, with what
    // is still there where the registry could not be written at all.
    CString RegistryFailure() const;

    CScanObserver& m_observer;
    // The reader of the files named, kept from one run of them to the next:
    // its threads, rings and buffers are made once.
    std::unique_ptr<CSweepAhead> m_pFilesAhead;
};

// Words for a platform status, as the reason a file or folder was left:
// "access denied", "read-only storage" (scan/reason_text.cpp).
CString ReasonText(DWORD dwError);
// Why an infected file of the target was deleted neither now nor at a next start.
CString RemovalReason(DWORD dwError, const ScanTarget& target);
// Why the target's registry could not be repaired, as a clause: "not enough memory".
CString RegistryReason(LONG lResult, const ScanTarget& target);
