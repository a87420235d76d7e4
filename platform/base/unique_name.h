// Names that nobody can know beforehand, for files made beside others: a
// prefix, 16 random hexadecimal digits and a suffix.
#pragma once

#include <fcntl.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace win {

// Calls take(name) with fresh names until one is free (take fails with
// EEXIST while it is not), at most 16 times. Gives take's result, with the
// name tried last in `name`; -1 with errno set when no name could be had.
template <typename Take>
int TakeUniqueName(const std::string& prefix, const std::string& suffix, std::string& name, Take take)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned long long random = 0;
        if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", random);
        name = prefix + digits + suffix;
        int result = take(name);
        if (result >= 0 || errno != EEXIST)
            return result;
    }
    errno = EEXIST;
    return -1;
}

// Creates a new, empty file of such a name in the directory, never through
// a link, opened with `access` (O_WRONLY or O_RDWR); its descriptor.
inline int CreateWithUniqueName(int directory, const std::string& prefix, const std::string& suffix, int access,
                                std::string& name)
{
    return TakeUniqueName(prefix, suffix, name, [&](const std::string& candidate) {
        return ::openat(directory, candidate.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
}

}  // namespace win
