/*
 * Walks a folder tree with the C runtime's _findfirst/_findnext, recursing into each subfolder and
 * passing every other entry to CheckFile; m_bCancel is read before each entry.
 */
#include <cstring>

#include "platform/crt/io.h"
#include "ui/ScannerDlg.h"

using namespace win;

// Sweeps one directory depth-first and hands every file below it to CheckFile.
void CScannerDlg::ScanFolder(LPCSTR lpszFolder)
{
    CString strPattern = CString(lpszFolder) + "\\*.*";

    _finddata_t findData;
    intptr_t hFind = _findfirst(strPattern, &findData);
    if (hFind == -1)
        return;

    int nResult = 0;
    while (nResult == 0 && !m_bCancel) {
        CString strFullPath = CString(lpszFolder) + "\\" + findData.name;
        if (findData.attrib & _A_SUBDIR) {
            // Skipping . and .. keeps the walk from re-entering the same or the parent folder
            // forever.
            if (std::strcmp(findData.name, ".") != 0 && std::strcmp(findData.name, "..") != 0)
                ScanFolder(strFullPath);
        } else {
            CheckFile(strFullPath);
        }
        nResult = _findnext(hFind, &findData);
    }
    _findclose(hFind);
}
