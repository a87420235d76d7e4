#include <cerrno>
#include <cstring>

#include "platform/crt/io.h"
#include "ui/scanner_dlg.h"

using namespace win;

namespace {

// Deep enough for any real tree, and well within the worker's stack.
constexpr int MAX_FOLDER_DEPTH = 256;

int FolderDepth(const CString& strPath)
{
    int nDepth = 0;
    for (LPCSTR p = strPath; *p != '\0'; ++p)
        nDepth += *p == '\\';
    return nDepth;
}

}  // namespace

// Sweeps one directory depth-first and hands every file below it to CheckFile.
void CScannerDlg::ScanFolder(LPCSTR lpszFolder)
{
    CString strPattern = CString(lpszFolder) + "\\*.*";

    _finddata_t findData;
    intptr_t hFind = _findfirst(strPattern, &findData);
    if (hFind == -1) {
        // Missing or empty folders, and mounts of storage that is not fixed,
        // are passed over on purpose.
        if (errno != ENOENT && errno != EXDEV)
            NoteNotExamined(lpszFolder, "cannot be listed");
        return;
    }

    int nResult = 0;
    while (nResult == 0 && !m_bCancel) {
        CString strFullPath = CString(lpszFolder) + "\\" + findData.name;
        if (findData.attrib & _A_SUBDIR) {
            if (std::strcmp(findData.name, ".") != 0 && std::strcmp(findData.name, "..") != 0) {
                if (FolderDepth(strFullPath) > MAX_FOLDER_DEPTH)
                    NoteNotExamined(strFullPath, "too deep");
                else
                    ScanFolder(strFullPath);
            }
        } else {
            CheckFile(strFullPath);
        }
        nResult = _findnext(hFind, &findData);
        if (nResult != 0 && errno != ENOENT)
            NoteNotExamined(lpszFolder, "listing failed part way");
    }
    _findclose(hFind);
}
