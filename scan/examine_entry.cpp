/*
 * Opens one listed entry, reads up to FILE_HEAD_SIZE bytes of its head and runs the signature
 * engine over them. The read first asks the page cache without blocking and goes to disk only for
 * what is missing. An infected file's descriptor is moved into the entry's shared holder, so the
 * file examined is the one later acted on.
 */
#include "scan/examine_entry.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/file_head.h"
#include "engine/window_hash.h"
#include "platform/base/errno_status.h"
#include "platform/crt/examined_stream.h"

using namespace win;

bool HoldsNoData(int nError)
{
    return nError == ENOENT || nError == ELOOP || nError == ENXIO;
}

namespace {

ssize_t ReadAt(int fd, unsigned char* pData, std::size_t nSize, off_t nOffset, int nFlags)
{
    iovec buffer{pData, nSize};
    ssize_t nGot;
    // Retries a read cut short by a signal, so EINTR never reaches the caller.
    do
        nGot = ::preadv2(fd, &buffer, 1, nOffset, nFlags);
    while (nGot < 0 && errno == EINTR);
    return nGot;
}

// Reads the head as one read does, where coming up short means the end of
// the file. The page cache is asked first; what it lacks, where the file as
// opened (nSize bytes) goes on, is read from the disk, from where the first
// read stopped, and *pbFromDisk tells so.
ssize_t ReadHead(int fd, off_t nSize, unsigned char* pHead, bool* pbFromDisk)
{
    ssize_t nCached = ReadAt(fd, pHead, FILE_HEAD_SIZE, 0, RWF_NOWAIT);
    // EAGAIN means the bytes are not cached and EOPNOTSUPP that RWF_NOWAIT is unsupported; both
    // fall through to a blocking read, and any other error is final.
    if (nCached < 0 && errno != EAGAIN && errno != EOPNOTSUPP)
        return nCached;
    // A full head, or every byte the file had when opened, needs no second read; e.g. a 100-byte
    // file with 100 bytes cached returns 100.
    if (nCached == FILE_HEAD_SIZE || (nCached >= 0 && nCached >= nSize))
        return nCached;
    *pbFromDisk = nCached >= 0 || errno == EAGAIN;
    std::size_t nRead = nCached > 0 ? static_cast<std::size_t>(nCached) : 0;
    // Goes on from where the cached read stopped; e.g. 4096 cached bytes leaves FILE_HEAD_SIZE -
    // 4096 bytes to read from offset 4096.
    ssize_t nRest = ReadAt(fd, pHead + nRead, FILE_HEAD_SIZE - nRead, static_cast<off_t>(nRead), 0);
    if (nRest < 0)
        return nRest;
    return static_cast<ssize_t>(nRead) + nRest;
}

}  // namespace

ExaminedFile ExamineEntry(paths::Entry entry, bool bListedAsRegular, CSignatureEngine* pEngine, unsigned char* pHead,
                          bool* pbFromDisk)
{
    ExaminedFile examined;
    off_t nSize = 0;
    // nSize is filled by the open and bounds how much ReadHead expects.
    paths::UniqueFd fd(crt::OpenForExamination(entry, bListedAsRegular, &nSize));
    if (!fd.Valid()) {
        examined.outcome = HoldsNoData(errno) ? ExaminedFile::PASSED_OVER : ExaminedFile::NOT_OPENED;
        examined.dwError = StatusOfErrno(errno);
        return examined;
    }
    examined.outcome = ExaminedFile::CLEAN;
    if (pEngine == nullptr)
        return examined;

    ssize_t nGot = ReadHead(fd.Get(), nSize, pHead, pbFromDisk);
    if (nGot < 0) {
        examined.outcome = ExaminedFile::NOT_READ;
        examined.dwError = StatusOfErrno(errno);
        return examined;
    }
    int nRead = static_cast<int>(nGot);
    // Zeroes up to one window past the bytes read, so no window sees bytes left from an earlier
    // file; min keeps the clearing inside the buffer.
    std::memset(pHead + nRead, 0, std::min(WINDOW_SIZE, FILE_HEAD_SIZE - nRead));
    // An empty file still gets one window; otherwise there is one per start position that fits,
    // and never more than FILE_HEAD_SIZE - WINDOW_SIZE + 1.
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
