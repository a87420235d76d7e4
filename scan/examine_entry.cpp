#include "scan/examine_entry.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/file_head.h"
#include "engine/window_hash.h"
#include "platform/crt/examined_stream.h"
#include "platform/kernel32/error_code.h"

using namespace win;

bool HoldsNoData(int nError)
{
    return nError == ENOENT || nError == ELOOP || nError == ENXIO;
}

ExaminedFile ExamineEntry(paths::Entry entry, bool bListedAsRegular, CSignatureEngine* pEngine, unsigned char* pHead)
{
    ExaminedFile examined;
    paths::UniqueFd fd(crt::OpenForExamination(entry, bListedAsRegular));
    if (!fd.Valid()) {
        examined.outcome = HoldsNoData(errno) ? ExaminedFile::PASSED_OVER : ExaminedFile::NOT_OPENED;
        examined.dwError = ErrorCodeOf(errno);
        return examined;
    }
    examined.outcome = ExaminedFile::CLEAN;
    if (pEngine == nullptr)
        return examined;

    ssize_t nGot;
    do
        nGot = ::pread(fd.Get(), pHead, FILE_HEAD_SIZE, 0);
    while (nGot < 0 && errno == EINTR);
    if (nGot < 0) {
        examined.outcome = ExaminedFile::NOT_READ;
        examined.dwError = ErrorCodeOf(errno);
        return examined;
    }
    int nRead = static_cast<int>(nGot);
    std::memset(pHead + nRead, 0, std::min(WINDOW_SIZE, FILE_HEAD_SIZE - nRead));
    int nWindows = std::clamp(nRead, 1, FILE_HEAD_SIZE - WINDOW_SIZE + 1);
    int nRow = pEngine->ScanWindows(pHead, FILE_HEAD_SIZE, nWindows);
    if (nRow == -1)
        return examined;
    examined.outcome = ExaminedFile::INFECTED;
    examined.pszDetection = pEngine->GetDetectionName(nRow);
    entry.examined->held = std::make_shared<paths::UniqueFd>(std::move(fd));
    examined.entry = std::move(entry);
    return examined;
}
