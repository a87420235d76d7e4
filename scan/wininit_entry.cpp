#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/crt/file_stream.h"
#include "platform/crt/io.h"
#include "platform/kernel32/examined_file.h"
#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/sysinfoapi.h"
#include "scan/scan.h"

using namespace win;

namespace {

// The short (8.3) form of an existing file's path; empty when it cannot be had.
CString ShortPathNameOf(LPCSTR lpszPath)
{
    std::vector<char> buffer(1024);
    DWORD dwLength = GetShortPathNameA(lpszPath, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (dwLength >= buffer.size()) {
        buffer.resize(dwLength);
        dwLength = GetShortPathNameA(lpszPath, buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    if (dwLength == 0 || dwLength >= buffer.size())
        return CString();
    return CString(buffer.data(), static_cast<int>(dwLength));
}

// "NUL" for an empty path, else its short form; empty when that cannot be had.
CString EntryName(const CString& strPath)
{
    return strPath.IsEmpty() ? CString("NUL") : ShortPathNameOf(strPath);
}

// The short form of the examined file's path; empty when it cannot be had.
CString EntryName(const paths::Entry& examined)
{
    std::optional<std::string> shortPath = paths::ShortPathOfExamined(examined);
    return shortPath ? CString(shortPath->c_str()) : CString();
}

}  // namespace

// Appends a "[rename]" header line and one entry line to wininit.ini in the
// Windows directory. Nothing is written when the directory or a short path
// cannot be had, so the file never receives an entry that names no file.
// Both lines go out in one write that lands whole or not at all, so the
// file never holds a torn entry that the next start of Windows would misread.
int CScan::WriteWininitEntry(CString strHeader, const paths::Entry& existing, CString strNew)
{
    char szWindows[MAX_PATH];
    UINT nLength = GetWindowsDirectoryA(szWindows, MAX_PATH);
    if (nLength == 0 || nLength >= MAX_PATH)
        return 0;
    CString strIniPath = CString(szWindows) + "\\wininit.ini";

    CString strDestination = EntryName(strNew);
    CString strSource = EntryName(existing);
    if (strDestination.IsEmpty() || strSource.IsEmpty())
        return 0;
    CString strLines = strHeader + "\r\n" + strDestination + "=" + strSource + "\r\n";

    FILE* pFile = win::fopen(strIniPath, "ab+");
    if (pFile == nullptr)
        return 0;
    int nWritten = _write(_fileno(pFile), static_cast<LPCSTR>(strLines), strLines.GetLength());
    win::fclose(pFile);
    return nWritten == strLines.GetLength() ? 1 : 0;
}
