/*
 * Gives each worker its own copy of the process's signature engine and a buffer for the head of a
 * file, so that examinations on different workers share no scan state. Examine reads the head at
 * offset 0 with pread and maps the row from ScanHead to clean or infected.
 */
#include "guard/head_examination.h"

#include <unistd.h>

#include <cerrno>

#include "engine/file_head.h"
#include "scan/examine_entry.h"

CHeadExaminer::CHeadExaminer() : m_head(FILE_HEAD_SIZE)
{
    if (g_pEngine != nullptr) {
        m_engine = *g_pEngine;
        m_pEngine = &m_engine;
    }
}

HeadExamination CHeadExaminer::Examine(int fd)
{
    HeadExamination examination;
    if (m_pEngine == nullptr) {
        examination.nError = ENOEXEC;
        return examination;
    }
    ssize_t nGot;
    do
        nGot = ::pread(fd, m_head.data(), FILE_HEAD_SIZE, 0);
    while (nGot < 0 && errno == EINTR);
    if (nGot < 0) {
        examination.nError = errno;
        return examination;
    }
    // A file shorter than the head is scanned with the bytes it has, down to 0 for an empty file.
    // A row of -1 means no signature matched.
    int nRow = ScanHead(*m_pEngine, m_head.data(), static_cast<int>(nGot));
    examination.outcome = nRow == -1 ? HeadExamination::CLEAN : HeadExamination::INFECTED;
    if (nRow != -1)
        examination.pszDetection = m_pEngine->GetDetectionName(nRow);
    return examination;
}
