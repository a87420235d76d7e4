#include "scan/scan.h"

using namespace win;

// The examined file goes to the quarantine in place of a deletion. One that
// cannot leave its folder now is removed as RemoveFile removes it, so a
// deferral stays a deferral and a refusal keeps its reason.
Removal CScan::MoveOrRemove(LPCSTR lpszPath, const ExaminedFile& examined)
{
    m_strRemovalReason.Empty();
    MoveResult moved = m_pMoveInstead->MoveAway(examined.entry, lpszPath, examined.pszDetection);
    if (moved.kind == MoveResult::MOVED)
        return REMOVAL_MOVED;
    if (moved.kind == MoveResult::LEFT_IN_PLACE)
        return RemoveFile(examined.entry);
    if (moved.dwError == static_cast<DWORD>(ERROR_FILE_INVALID))
        m_strRemovalReason = "it changed after it was examined";
    else
        m_strRemovalReason = "it could not be moved to quarantine: " + ReasonText(moved.dwError);
    return REMOVAL_NOT_DELETED;
}
