#include <cstdio>

#include "engine/file_head.h"
#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"
#include "platform/kernel32/fileapi.h"
#include "ui/ScannerDlg.h"

using namespace win;

// Examines one file and removes it when it is infected.
void CScannerDlg::CheckFile(LPCSTR lpszPath)
{
    g_pScanDlg->SetStatusText(lpszPath);

    FILE* pFile = win::fopen(lpszPath, "rb");
    if (pFile == nullptr)
        return;
    if (ExamineFileHead(pFile) != 1) {
        fclose(pFile);
        return;
    }
    m_nInfected++;
    fclose(pFile);

    _chmod(lpszPath, _S_IREAD | _S_IWRITE);

    g_pScanDlg->InsertResultRow(m_nRow, lpszPath, g_pszDetection);
    m_nRow++;

    RemoveFile(lpszPath);

    g_pScanDlg->InsertResultRow(m_nRow, lpszPath, "Deleted");
    m_nRow++;
}

// Deletes the file now, or has it deleted at the next start of Windows.
void CScannerDlg::RemoveFile(CString strPath)
{
    if (DeleteFileA(strPath))
        return;
    if (m_nPlatform == 1)
        WriteWininitEntry("[rename]", strPath, "");
    else
        MoveFileExA(strPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}
