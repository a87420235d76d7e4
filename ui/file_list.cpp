#include "ui/file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/kernel32/unique_fd.h"

std::optional<std::vector<std::filesystem::path>> ReadFileList(const std::string& file, bool bNulSeparated,
                                                               std::string& error)
{
    win::paths::UniqueFd opened;
    int fd = STDIN_FILENO;
    if (file != "-") {
        opened.Reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        fd = opened.Get();
    }
    const char separator = bNulSeparated ? '\0' : '\n';
    std::vector<std::filesystem::path> paths;
    std::string pending;
    char block[65536];
    for (ssize_t got = 1; got != 0;) {
        got = fd < 0 ? -1 : ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = "cannot read the file list '" + file + "': " + std::strerror(errno);
            return std::nullopt;
        }
        pending.append(block, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find(separator, start)) != std::string::npos; start = end + 1)
            if (end != start)
                paths.emplace_back(pending.substr(start, end - start));
        pending.erase(0, start);
    }
    if (!pending.empty())
        paths.emplace_back(pending);
    return paths;
}
