// `orvane scan --exclude PATTERN` and `--exclude-dir PATTERN`: shell
// patterns (fnmatch) matched against a name, or against the whole Linux path
// where the pattern holds a '/'.
#pragma once

#include <string>
#include <vector>

class CExclusions {
public:
    void AddFilePattern(std::string pattern);
    void AddFolderPattern(std::string pattern);
    bool Empty() const { return m_filePatterns.empty() && m_folderPatterns.empty(); }

    // Whether the file or folder at linuxPath is left out. Safe to call from
    // several threads at once.
    bool Excludes(const std::string& linuxPath, bool bFolder) const;

private:
    std::vector<std::string> m_filePatterns;
    std::vector<std::string> m_folderPatterns;
};
