// The folders and files the guard acts on.
#pragma once

#include <optional>
#include <string>
#include <vector>

class CWatchedPaths {
public:
    // Resolves each path once, as the kernel names it; nullopt, with
    // *pError naming the path, when one cannot be resolved.
    static std::optional<CWatchedPaths> Resolve(const std::vector<std::string>& paths, std::string* pError);

    // True when the kernel's name of a file lies at or under a watched path,
    // on the boundary of a name.
    bool Contains(const std::string& path) const;

    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

// The name the kernel gives an open descriptor (a deleted file's ends in
// " (deleted)"); nullopt, with errno, when it has none: ENAMETOOLONG for a
// name too long for the kernel to give, ENOENT for one that is no path.
std::optional<std::string> PathOfDescriptor(int fd);
