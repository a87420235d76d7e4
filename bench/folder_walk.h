// A depth-first walk by open folders (getdents64, openat), which hands every
// regular file on as its open folder and its name, in the order listed. No
// link is followed and no path is resolved again.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

// An open folder, closed when the last read of one of its files is done.
class Folder {
public:
    explicit Folder(int fd) : m_fd(fd) {}
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    int Fd() const { return m_fd; }

private:
    int m_fd;
};

using FolderRef = std::shared_ptr<const Folder>;
using FileSink = std::function<void(const FolderRef& folder, const char* name)>;

// Calls onFile for every regular file below root; false when root cannot be opened.
bool WalkFolders(const std::filesystem::path& root, const FileSink& onFile);
