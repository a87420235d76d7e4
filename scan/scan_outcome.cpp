/*
 * Keeps CScan's tallies and failures as events arrive and builds them into the result handed to
 * observers. Each Note method bumps one counter and tells the observer in the same step, so the
 * counts match the events shown. The first registry failure kept feeds both OutcomeOfRegistry and
 * Result.
 */
#include "platform/advapi32/winreg.h"
#include "scan/scan.h"

using namespace win;

CString CScan::RegistryFailure() const
{
    CString strReason = RegistryReason(m_lRegistryResult, m_target);
    // What is still there is added only for ERROR_NOT_SUPPORTED, and only when something was
    // recorded in m_strRegistryNeeds.
    if (m_lRegistryResult == ERROR_NOT_SUPPORTED && !m_strRegistryNeeds.IsEmpty())
        strReason += "; still there: " + m_strRegistryNeeds;
    if (m_bUserRegistryFailed)
        strReason += " (user.reg)";
    return strReason;
}

void CScan::NoteNotExamined(LPCSTR lpszPath, LPCSTR lpszReason)
{
    m_nNotExamined++;
    m_observer.OnNotExamined(lpszPath, lpszReason);
}

void CScan::NoteRemoval(LPCSTR lpszPath, Removal removal, LPCSTR lpszReason)
{
    // Every removal not matched here, REMOVAL_NOT_DELETED included, counts as not deleted.
    if (removal == REMOVAL_DELETED)
        m_nDeleted++;
    else if (removal == REMOVAL_DEFERRED)
        m_nDeferred++;
    else if (removal == REMOVAL_MOVED)
        m_nMoved++;
    else
        m_nNotDeleted++;
    m_observer.OnRemoved(lpszPath, removal, lpszReason);
}

bool CScan::NoteIfExcluded(const std::string& strPath, bool bFolder)
{
    // With no exclusion test set, nothing is excluded and no counter moves.
    if (!m_isExcluded || !m_isExcluded(strPath, bFolder))
        return false;
    m_nExcluded++;
    m_observer.OnExcluded(strPath.c_str(), bFolder ? TRUE : FALSE);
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

RegistryOutcome CScan::OutcomeOfRegistry() const
{
    RegistryOutcome outcome;
    outcome.state = m_registryState;
    outcome.lResult = m_lRegistryResult;
    outcome.startPage = m_startPage;
    // The reason is built only on failure; on success strReason stays empty.
    if (m_lRegistryResult != ERROR_SUCCESS)
        outcome.strReason = RegistryFailure();
    return outcome;
}

ScanResult CScan::Result() const
{
    ScanResult result;
    result.nExamined = m_nExamined;
    result.nInfected = m_nInfected;
    result.nDeleted = m_nDeleted;
    result.nDeferred = m_nDeferred;
    result.nNotDeleted = m_nNotDeleted;
    result.nNotExamined = m_nNotExamined;
    result.nMoved = m_nMoved;
    result.nExcluded = m_nExcluded;
    result.bReportOnly = m_bReportOnly;
    result.registry = OutcomeOfRegistry();
    return result;
}
