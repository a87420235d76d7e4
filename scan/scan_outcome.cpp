#include "platform/advapi32/winreg.h"
#include "scan/scan.h"

using namespace win;

namespace {

const char* const RESTART_TEXT = "You need to restart you computer in order to complete the disinfection process.";
const char* const CLEAN_TEXT = "No virus found on your computer.";
const char* const INSTALLATION_CLEAN_TEXT = "No virus found on the Windows installation.";
const char* const FILES_CLEAN_TEXT = "No virus found in the files scanned.";
const char* const FOUND_TEXT = "Infected files were found. Nothing was deleted or repaired: the scan only examined.";
const char* const FILES_FOUND_TEXT = "Infected files were found. Nothing was deleted: the scan only examined.";
const char* const CLEANED_TEXT = "Infected files were found and deleted.";
const char* const PARTLY_CLEANED_TEXT = "Infected files were found; some of them could not be deleted.";
const char* const NOT_CLEANED_TEXT = "Infected files were found but could not be deleted.";
const char* const MOVED_TEXT = "Infected files were found and moved to quarantine.";
const char* const PARTLY_MOVED_TEXT = "Infected files were found; some of them could not be moved to quarantine.";

CString RegistryFailureText(LONG lResult, const CString& strReason, const ScanTarget& target)
{
    CString strText = "The registry could not be repaired: " + strReason + ".";
    if (lResult == ERROR_SHARING_VIOLATION && target.kind != ScanTarget::OFFLINE_WINDOWS)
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

CString CScan::RegistryFailure() const
{
    CString strReason = RegistryReason(m_lRegistryResult, m_target);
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
    else if (removal == REMOVAL_MOVED)
        m_nMoved++;
    else
        m_nNotDeleted++;
    m_observer.ReportRemoval(lpszPath, removal, lpszReason);
}

bool CScan::NoteIfExcluded(const std::string& strPath, bool bFolder)
{
    if (!m_isExcluded || !m_isExcluded(strPath, bFolder))
        return false;
    m_nExcluded++;
    m_observer.ReportExcluded(strPath.c_str(), bFolder ? TRUE : FALSE);
    return true;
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

// The verdict's first line, true for the target: the specified texts where
// they hold (a restart only where a next start exists and something was
// deleted or deferred), and otherwise what came of the infected files.
CString CScan::Headline() const
{
    if (m_nInfected == 0)
        return m_target.kind == ScanTarget::OFFLINE_WINDOWS ? INSTALLATION_CLEAN_TEXT
               : m_target.IsMachine()                       ? CLEAN_TEXT
                                                            : FILES_CLEAN_TEXT;
    if (m_bReportOnly)
        return m_target.IsMachine() ? FOUND_TEXT : FILES_FOUND_TEXT;
    if (m_nDeleted + m_nDeferred + m_nMoved == 0)
        return NOT_CLEANED_TEXT;
    if (m_nDeleted + m_nDeferred == 0)
        return m_nNotDeleted == 0 ? MOVED_TEXT : PARTLY_MOVED_TEXT;
    if (m_target.HasNextStart())
        return RESTART_TEXT;
    return m_nNotDeleted == 0 ? CLEANED_TEXT : PARTLY_CLEANED_TEXT;
}

// The final box's text: the verdict, then one line for each kind of thing
// that could not be done.
CString CScan::VerdictText() const
{
    CString strText = Headline();
    if (AllDone())
        return strText;
    strText += "\n";
    if (m_nNotDeleted != 0)
        strText += "\n" + CountLine(m_nNotDeleted, "infected file", "infected files", "could not be deleted.");
    if (m_nNotExamined != 0)
        strText += "\n" + CountLine(m_nNotExamined, "file or folder", "files or folders", "could not be examined.");
    if (m_lRegistryResult != ERROR_SUCCESS)
        strText += "\n" + RegistryFailureText(m_lRegistryResult, RegistryFailure(), m_target);
    return strText;
}
