#include <cerrno>
#include <cstdio>

#include "engine/file_head.h"
#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"
#include "platform/kernel32/errhandlingapi.h"
#include "platform/kernel32/fileapi.h"
#include "platform/machine/machine.h"
#include "ui/scanner_dlg.h"

using namespace win;

namespace {

// A name that holds no data of its own (gone since it was listed, a link, a
// FIFO, a socket or a device) is passed over; any other failure to open
// leaves a file unexamined.
bool HoldsNoData(int nError)
{
    return nError == ENOENT || nError == ELOOP || nError == ENXIO;
}

}  // namespace

// True unless the open file is one already counted under another name (a
// hard link, or a name that another took since it was listed): infected
// files are counted once each, however many names lead to them.
bool CScannerDlg::IsNewInfectedFile(FILE* pFile)
{
    struct _stat fileInfo {};
    if (_fstat(_fileno(pFile), &fileInfo) != 0)
        return true;
    return m_infectedFiles.insert({fileInfo.st_dev, fileInfo.st_ino}).second;
}

// Examines one file and removes it when it is infected.
void CScannerDlg::CheckFile(LPCSTR lpszPath)
{
    g_pScanDlg->SetStatusText(lpszPath);

    FILE* pFile = win::fopen(lpszPath, "rb");
    if (pFile == nullptr) {
        if (!HoldsNoData(errno))
            NoteNotExamined(lpszPath, "cannot be opened");
        return;
    }
    if (ExamineFileHead(pFile) != 1) {
        if (ferror(pFile))
            NoteNotExamined(lpszPath, "cannot be read");
        else
            m_nExamined++;
        fclose(pFile);
        return;
    }
    m_nExamined++;
    if (IsNewInfectedFile(pFile))
        m_nInfected++;
    fclose(pFile);

    if (!m_bReportOnly)
        _chmod(lpszPath, _S_IREAD | _S_IWRITE);

    g_pScanDlg->InsertResultRow(m_nRow, lpszPath, g_pszDetection);
    m_nRow++;
    if (m_bReportOnly)
        return;

    Removal removal = RemoveFile(lpszPath);
    NoteRemoval(lpszPath, removal, m_strRemovalReason);

    g_pScanDlg->InsertResultRow(m_nRow, lpszPath, removal == REMOVAL_NOT_DELETED ? "Not deleted" : "Deleted");
    m_nRow++;
}

// Deletes the file now, or has it deleted at the next start of Windows where
// the machine is started again. Tells which of the three it came to.
// A file that changed after it was examined, or that the next start could
// not delete either, is left where it is, and m_strRemovalReason says why.
CScannerDlg::Removal CScannerDlg::RemoveFile(CString strPath)
{
    m_strRemovalReason.Empty();
    if (DeleteFileA(strPath))
        return REMOVAL_DELETED;
    DWORD dwError = GetLastError();
    if (dwError == static_cast<DWORD>(ERROR_FILE_INVALID)) {
        m_strRemovalReason = "it changed after it was examined";
        return REMOVAL_NOT_DELETED;
    }
    BOOL bDeferred = FALSE;
    if (dwError != static_cast<DWORD>(ERROR_WRITE_PROTECT)) {
        if (m_nPlatform == 1)
            bDeferred = machine::IsStartedAgain() && WriteWininitEntry("[rename]", strPath, "") == 1;
        else
            bDeferred = MoveFileExA(strPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    if (!bDeferred && (dwError == static_cast<DWORD>(ERROR_WRITE_PROTECT) ||
                       GetLastError() == static_cast<DWORD>(ERROR_WRITE_PROTECT)))
        m_strRemovalReason =
            "the next start could not delete it either: it is on read-only storage, "
            "or it or its folder is immutable";
    return bDeferred ? REMOVAL_DEFERRED : REMOVAL_NOT_DELETED;
}
