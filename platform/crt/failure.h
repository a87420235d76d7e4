// How a run-time call fails: errno and the calling thread's last error both
// say why, and the call gives its failure result.
#pragma once

#include <cerrno>

#include "platform/base/errno_status.h"
#include "platform/kernel32/errhandlingapi.h"

namespace win::crt::detail {

template <typename Result>
Result Fail(int error, Result failed)
{
    errno = error;
    SetLastError(StatusOfErrno(error));
    return failed;
}

}  // namespace win::crt::detail
