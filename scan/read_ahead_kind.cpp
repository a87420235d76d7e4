#include "scan/read_ahead_kind.h"

#include <liburing.h>

#include <cstdlib>
#include <cstring>

namespace {

// 0 when a ring can be set up, else the errno that refused it. Setting
// ORVANE_NO_IO_URING to 1 refuses it as a seccomp filter would (for tests).
int IoUringRefusal()
{
    static const int s_nRefusal = [] {
        const char* refuse = std::getenv("ORVANE_NO_IO_URING");
        if (refuse != nullptr && std::strcmp(refuse, "1") == 0)
            return EPERM;
        io_uring ring{};
        int nResult = io_uring_queue_init(4, &ring, 0);
        if (nResult < 0)
            return -nResult;
        io_uring_queue_exit(&ring);
        return 0;
    }();
    return s_nRefusal;
}

}  // namespace

ReadAheadKind ChosenReadAhead()
{
    return IoUringRefusal() == 0 ? ReadAheadKind::IoUring : ReadAheadKind::ThreadPool;
}

std::string ReadAheadDescription()
{
    if (int nRefusal = IoUringRefusal())
        return std::string("reads files with a pool of threads (io_uring refused: ") + std::strerror(nRefusal) + ")";
    return "reads files through io_uring";
}
