#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "engine/file_head.h"
#include "platform/base/errno_status.h"
#include "platform/crt/examined_stream.h"
#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"
#include "platform/kernel32/errhandlingapi.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "scan/examine_entry.h"
#include "scan/scan.h"

using namespace win;

// True unless the file is one already counted under another name (a hard
// link, or a name that another took since it was listed): infected files are
// counted once each, however many names lead to them.
bool CScan::IsNewInfectedFile(const paths::FileIdentity& identity)
{
    return m_infectedFiles.insert({identity.device, identity.inode}).second;
}

// Examines one file, one at a time: the one the search hFind found last,
// or the one lpszPath names when there is no search (-1).
void CScan::CheckFile(LPCSTR lpszPath, intptr_t hFind)
{
    m_observer.OnExamining(lpszPath);

    ExaminedFile examined;
    FILE* pFile = hFind == -1 ? win::fopen(lpszPath, "rb") : crt::OpenFoundForExamination(hFind);
    if (pFile == nullptr) {
        // A file named on its own is what the user asked for: it is never
        // passed over in silence.
        bool bPassOver = HoldsNoData(errno) && m_target.kind != ScanTarget::FILE;
        examined.outcome = bPassOver ? ExaminedFile::PASSED_OVER : ExaminedFile::NOT_OPENED;
        examined.dwError = GetLastError();
        HandleExamined(lpszPath, examined);
        return;
    }
    if (ExamineFileHead(pFile) != 1) {
        examined.outcome = ferror(pFile) ? ExaminedFile::NOT_READ : ExaminedFile::CLEAN;
        examined.dwError = StatusOfErrno(errno);
    } else if (std::optional<paths::Entry> entry = crt::ExaminedEntryOf(pFile)) {
        examined.outcome = ExaminedFile::INFECTED;
        examined.pszDetection = g_pszDetection;
        examined.entry = std::move(*entry);
    } else {
        // The file could not be held open until its removal.
        examined.outcome = ExaminedFile::NOT_READ;
        examined.dwError = StatusOfErrno(errno);
    }
    win::fclose(pFile);
    HandleExamined(lpszPath, examined);
}

// An infected file is told with its detection, removed through the very
// entry examined, and told with what came of it.
void CScan::HandleExamined(LPCSTR lpszPath, const ExaminedFile& examined)
{
    switch (examined.outcome) {
    case ExaminedFile::PASSED_OVER:
        return;
    case ExaminedFile::NOT_OPENED:
    case ExaminedFile::NOT_READ:
        NoteNotExamined(lpszPath, ReasonText(examined.dwError));
        return;
    case ExaminedFile::CLEAN:
        m_nExamined++;
        return;
    case ExaminedFile::INFECTED:
        break;
    }
    m_nExamined++;
    if (IsNewInfectedFile(*examined.entry.examined))
        m_nInfected++;

    if (!m_bReportOnly)
        _chmod(examined.entry, _S_IREAD | _S_IWRITE);

    m_observer.OnFound(lpszPath, examined.entry, examined.pszDetection);
    if (m_bReportOnly)
        return;

    Removal removal = m_pMoveInstead ? MoveOrRemove(lpszPath, examined) : RemoveFile(examined.entry);
    NoteRemoval(lpszPath, removal, m_strRemovalReason);
}

namespace {

// True for a failed deletion that no next start could carry out either.
bool NoOneCanDelete(DWORD dwError)
{
    return dwError == static_cast<DWORD>(ERROR_WRITE_PROTECT) || dwError == static_cast<DWORD>(ERROR_FILE_READ_ONLY);
}

}  // namespace

// Deletes the file now, or has it deleted at the next start of Windows where
// the target has one. Tells which of the three it came to. A file that
// changed after it was examined, or that the next start could not delete
// either, is left where it is, and m_strRemovalReason says why.
Removal CScan::RemoveFile(const paths::Entry& examined)
{
    m_strRemovalReason.Empty();
    if (DeleteFileA(examined))
        return REMOVAL_DELETED;
    DWORD dwError = GetLastError();
    BOOL bDeferred = FALSE;
    if (m_target.HasNextStart() && dwError != static_cast<DWORD>(ERROR_FILE_INVALID) && !NoOneCanDelete(dwError)) {
        SetLastError(ERROR_SUCCESS);
        if (m_nPlatform == 1)
            bDeferred = WriteWininitEntry("[rename]", examined, "") == 1;
        else
            bDeferred = MoveFileExA(examined, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        if (NoOneCanDelete(GetLastError()))
            dwError = GetLastError();
    }
    if (bDeferred)
        return REMOVAL_DEFERRED;
    m_strRemovalReason = RemovalReason(dwError, m_target);
    return REMOVAL_NOT_DELETED;
}
