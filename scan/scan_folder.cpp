#include <cerrno>
#include <cstring>

#include "platform/crt/io.h"
#include "platform/kernel32/errhandlingapi.h"
#include "scan/folder_depth.h"
#include "scan/scan.h"

using namespace win;

// Sweeps one directory depth-first and hands every file below it to
// CheckFile, one at a time; what m_isExcluded names is left out, unopened.
// The sweep that reads ahead gives the same events. A subfolder and a file
// are opened through the search that found them.
void CScan::ScanFolder(LPCSTR lpszFolder, intptr_t hParentFind)
{
    CString strPattern = CString(lpszFolder) + "\\*.*";

    _finddata_t findData;
    intptr_t hFind =
        hParentFind == -1 ? _findfirst(strPattern, &findData) : crt::FindFirstInSubdirectory(hParentFind, &findData);
    if (hFind == -1) {
        // Missing or empty folders, and mounts of storage that is not fixed,
        // are passed over on purpose.
        if (errno != ENOENT && errno != EXDEV)
            NoteNotExamined(lpszFolder, ReasonText(GetLastError()));
        return;
    }

    int nResult = 0;
    while (nResult == 0 && !m_bCancel) {
        CString strFullPath = CString(lpszFolder) + "\\" + findData.name;
        if (findData.attrib & _A_SUBDIR) {
            if (std::strcmp(findData.name, ".") != 0 && std::strcmp(findData.name, "..") != 0 &&
                !NoteIfExcluded(std::string(strFullPath), true)) {
                if (IsTooDeep(static_cast<LPCSTR>(strFullPath)))
                    NoteNotExamined(strFullPath, "too deep");
                else
                    ScanFolder(strFullPath, hFind);
            }
        } else if (!NoteIfExcluded(std::string(strFullPath), false)) {
            CheckFile(strFullPath, hFind);
        }
        nResult = _findnext(hFind, &findData);
        if (nResult != 0 && errno != ENOENT)
            NoteNotExamined(lpszFolder, "listed only part way: " + ReasonText(GetLastError()));
    }
    _findclose(hFind);
}
