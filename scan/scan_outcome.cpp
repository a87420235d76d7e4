#include "platform/advapi32/winreg.h"
#include "scan/scan.h"

using namespace win;

namespace {

const char* const RESTART_TEXT = "You need to restart you computer in order to complete the disinfection process.";
const char* const CLEAN_TEXT = "No virus found on your computer.";
const char* const FOUND_TEXT = "Infected files were found. Nothing was deleted or repaired: the scan only examined.";
const char* const FILES_CLEAN_TEXT = "No virus found in the files scanned.";
const char* const FILES_CLEANED_TEXT = "Infected files were found and deleted.";

CString RegistryFailureText(LONG lResult, const CString& strReason)
{
    CString strText = "The registry could not be repaired: " + strReason + ".";
    if (lResult == ERROR_SHARING_VIOLATION)
        strText += " Close it and scan again.";
    return strText;
}

// "1 infected file could not be deleted." and the like.
CString CountLine(int nCount, LPCSTR lpszOne, LPCSTR lpszMany, LPCSTR lpszRest)
{
    CString strLine;
    strLine.Format("%d %s %s", nCount, nCount == 1 ? lpszOne : lpszMany, lpszRest);
    return strLine;
}

}  // namespace

CString CScan::RegistryFailureReason(LONG lResult)
{
    switch (lResult) {
    case ERROR_SHARING_VIOLATION:
        return "a Windows program is running on this machine";
    case ERROR_LOCK_VIOLATION:
        return "the registry is in use by another program";
    case ERROR_FILE_INVALID:
        return "the registry changed during the scan";
    case ERROR_REGISTRY_CORRUPT:
        return "its hive is damaged: its header does not agree with the file";
    case ERROR_CANTREAD:
        return "the changed hive did not read back as it should, so the original was kept";
    case ERROR_ACCESS_DENIED:
        return "access to it was denied";
    case ERROR_BADDB:
        return "its file could not be read";
    case ERROR_BAD_FILE_TYPE:
        return "its file is not a regular file";
    case ERROR_FILE_TOO_LARGE:
        return "its file is larger than 256 MiB";
    case ERROR_NOT_ENOUGH_MEMORY:
        return "not enough memory";
    case ERROR_REGISTRY_IO_FAILED:
        return "its hive still has changes waiting in its log files, which Windows makes at its next start";
    case ERROR_WRITE_PROTECT:
        return "its file is on read-only storage";
    case ERROR_NOT_SUPPORTED:
        return "the registry files of the Windows 95 family are never written here";
    default:
        return "its file could not be written";
    }
}

CString CScan::RegistryFailure() const
{
    CString strReason = RegistryFailureReason(m_lRegistryResult);
    if (m_lRegistryResult == ERROR_NOT_SUPPORTED && !m_strRegistryNeeds.IsEmpty())
        strReason += "; still there: " + m_strRegistryNeeds;
    if (m_bUserRegistryFailed)
        strReason += " (user.reg)";
    return strReason;
}

void CScan::NoteNotExamined(LPCSTR lpszPath, LPCSTR lpszReason)
{
    m_nNotExamined++;
    m_observer.ReportNotExamined(lpszPath, lpszReason);
}

void CScan::NoteRemoval(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason)
{
    if (removal == REMOVAL_DELETED)
        m_nDeleted++;
    else if (removal == REMOVAL_DEFERRED)
        m_nDeferred++;
    else
        m_nNotDeleted++;
    m_observer.ReportRemoval(lpszPath, removal, lpszReason);
}

// Keeps the first failure of a repair step. A value or key that is not there
// is nothing to repair, and a step on a key that could not be opened fails
// after the failure of its open was kept.
void CScan::NoteRegistryResult(LONG lResult)
{
    if (lResult == ERROR_SUCCESS || lResult == ERROR_FILE_NOT_FOUND || lResult == ERROR_INVALID_HANDLE)
        return;
    if (m_lRegistryResult == ERROR_SUCCESS)
        m_lRegistryResult = lResult;
}

BOOL CScan::AllDone() const
{
    return m_nNotDeleted == 0 && m_nNotExamined == 0 && m_lRegistryResult == ERROR_SUCCESS;
}

// The final box's text: the verdict, then one line for each kind of thing
// that could not be done.
CString CScan::VerdictText() const
{
    bool bMachine = m_target == TARGET_MACHINE;
    CString strText = m_nInfected == 0 ? (bMachine ? CLEAN_TEXT : FILES_CLEAN_TEXT)
                      : m_bReportOnly  ? FOUND_TEXT
                                       : (bMachine ? RESTART_TEXT : FILES_CLEANED_TEXT);
    if (AllDone())
        return strText;
    strText += "\n";
    if (m_nNotDeleted != 0)
        strText += "\n" + CountLine(m_nNotDeleted, "infected file", "infected files", "could not be deleted.");
    if (m_nNotExamined != 0)
        strText += "\n" + CountLine(m_nNotExamined, "file or folder", "files or folders", "could not be examined.");
    if (m_lRegistryResult != ERROR_SUCCESS)
        strText += "\n" + RegistryFailureText(m_lRegistryResult, RegistryFailure());
    return strText;
}
