// A file as it stands: device, inode and change time. Any write changes the
// change time, so a key names one content of one file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>

struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    time_t changeSeconds = 0;
    long changeNanoseconds = 0;

    bool operator==(const FileKey&) const = default;
};

inline FileKey KeyOf(const struct stat& info)
{
    return {info.st_dev, info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const
    {
        std::size_t hash = std::hash<dev_t>()(key.device);
        for (std::size_t part : {std::hash<ino_t>()(key.inode), std::hash<time_t>()(key.changeSeconds),
                                 std::hash<long>()(key.changeNanoseconds)})
            hash = hash * 1000003 ^ part;
        return hash;
    }
};
