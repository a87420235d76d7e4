// fanotify's ignore marks on files found clean: the kernel then reports no
// open of them until the next write clears the mark. Each mark pins an inode
// and counts against max_user_marks, so they are bounded: the least recently
// marked is unmarked first, through a handle of its own inode, and the
// cache of clean files answers beyond.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "guard/file_key.h"
#include "platform/kernel32/unique_fd.h"

class CIgnoreMarks {
public:
    // fileSystems: one open folder on each watched file system, to reopen
    // a marked file by its handle.
    CIgnoreMarks(int fanotifyFd, std::size_t nCapacity, std::vector<win::paths::UniqueFd> fileSystems);

    // Marks the file open as fd, examined clean as it was at key; no mark
    // stays where it changed since.
    void Add(int fd, const FileKey& key);

private:
    struct Marked {
        FileKey key;
        std::vector<unsigned char> handle;  // a struct file_handle
    };
    void Unmark(const Marked& marked);

    int m_fanotifyFd;
    std::size_t m_nCapacity;
    std::unordered_map<dev_t, win::paths::UniqueFd> m_fileSystems;
    std::mutex m_mutex;
    std::list<Marked> m_order;
    std::unordered_map<FileKey, std::list<Marked>::iterator, FileKeyHash> m_index;
};
