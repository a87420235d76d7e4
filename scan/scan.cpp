#include "scan/scan.h"

#include <exception>

#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/sysinfoapi.h"
#include "scan/sweep_ahead.h"

using namespace win;

CScan::CScan(CScanObserver& observer) : m_observer(observer)
{
    m_nInfected = 0;
    m_nPlatform = 0;
    m_bCancel = 0;
}

CScan::~CScan() = default;

short CScan::PlatformKind()
{
    OSVERSIONINFOA versionInfo;
    versionInfo.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    GetVersionExA(&versionInfo);
    if (versionInfo.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return 1;
    if (versionInfo.dwPlatformId == VER_PLATFORM_WIN32_NT)
        return 2;
    return 0;
}

void CScan::ResetCounts()
{
    m_nInfected = 0;
    m_nExamined = 0;
    m_nDeleted = 0;
    m_nDeferred = 0;
    m_nNotDeleted = 0;
    m_nNotExamined = 0;
    m_nExcluded = 0;
    m_nMoved = 0;
    m_lRegistryResult = ERROR_SUCCESS;
    m_bUserRegistryFailed = FALSE;
    m_registryState = REGISTRY_NOT_PRESENT;
    m_strRegistryNeeds.Empty();
    m_startPage = {};
    m_infectedFiles.clear();
}

void CScan::Run()
{
    ResetCounts();
    m_observer.OnScanStarted();

    bool bOneFile = m_target.kind == ScanTarget::FILE;
    std::unique_ptr<CSweepAhead> pSweepAhead;  // made for the first drive, kept for the others
    if (bOneFile && !m_target.files.empty())
        SweepFiles(m_pFilesAhead);
    else if (bOneFile && !NoteIfExcluded(std::string(m_target.strFile), false))
        CheckFile(m_target.strFile, -1);
    DWORD dwDrives = bOneFile ? 0 : GetLogicalDrives();
    char szDriveRoot[3] = "A:";
    for (int i = 0; i < 32; i++) {
        if ((dwDrives & (1u << i)) == 0)
            continue;
        szDriveRoot[0] = static_cast<char>('A' + i);
        if (GetDriveTypeA(szDriveRoot) == DRIVE_FIXED) {
            SweepDrive(szDriveRoot, pSweepAhead);
            if (m_bCancel)
                break;
        }
    }
    pSweepAhead.reset();
    if (m_bCancel)
        return;

    // Once begun, the repair runs to its end, even when the scan is stopped
    // meanwhile.
    if (m_target.IsMachine()) {
        m_observer.OnRegistryBegun();
        RepairRegistry();
        m_observer.OnRegistryOutcome(OutcomeOfRegistry());
    }
    m_observer.OnScanFinished(Result());
}

void CScan::UseTarget(const ScanTarget& target)
{
    m_target = target;
    machine::Use(m_target.pMachine);
}

// The heads of the files ahead are read and examined by a reader of their
// own while the files before them are handled here, in the order of the
// sweep one file at a time, which gives the same events. Where no reader can
// be made (no memory, no thread), the drive is swept one file at a time.
void CScan::SweepDrive(LPCSTR lpszDriveRoot, std::unique_ptr<CSweepAhead>& pSweepAhead)
{
    MakeSweepAhead(pSweepAhead);
    if (m_bOneAtATime || !pSweepAhead || !pSweepAhead->Sweep(lpszDriveRoot)) {
        ScanFolder(lpszDriveRoot, -1);
        return;
    }
    HandleSweep(*pSweepAhead);
}

// The files named, read ahead as a sweep reads its files, with the same
// events as each of them checked in turn; one at a time where no reader
// can be made.
void CScan::SweepFiles(std::unique_ptr<CSweepAhead>& pSweepAhead)
{
    MakeSweepAhead(pSweepAhead);
    if (!m_bOneAtATime && pSweepAhead && pSweepAhead->SweepFiles(m_target.files)) {
        HandleSweep(*pSweepAhead);
        return;
    }
    for (const NamedFile& file : m_target.files) {
        if (m_bCancel)
            return;
        if (!NoteIfExcluded(file.path, false))
            CheckFile(file.path.c_str(), -1);
    }
}

void CScan::MakeSweepAhead(std::unique_ptr<CSweepAhead>& pSweepAhead)
{
    if (m_bOneAtATime || pSweepAhead)
        return;
    try {
        pSweepAhead = std::make_unique<CSweepAhead>(m_bCancel, m_readAhead, m_isExcluded);
    } catch (const std::exception&) {
    }
}

// A file named on its own that holds no data is reported, as CheckFile
// reports it: it is what the user asked for.
void CScan::HandleSweep(CSweepAhead& sweepAhead)
{
    while (SweepEvent* pEvent = sweepAhead.Next()) {
        if (pEvent->kind == SweepEvent::NOT_EXAMINED) {
            NoteNotExamined(pEvent->path.c_str(), pEvent->reason.c_str());
            continue;
        }
        if (pEvent->kind == SweepEvent::EXCLUDED) {
            m_nExcluded++;
            m_observer.OnExcluded(pEvent->path.c_str(), pEvent->bFolder ? TRUE : FALSE);
            continue;
        }
        if (m_target.kind == ScanTarget::FILE && pEvent->examined.outcome == ExaminedFile::PASSED_OVER)
            pEvent->examined.outcome = ExaminedFile::NOT_OPENED;
        m_observer.OnExamining(pEvent->path.c_str());
        HandleExamined(pEvent->path.c_str(), pEvent->examined);
    }
}
