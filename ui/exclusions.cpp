#include "ui/exclusions.h"

#include <fnmatch.h>

namespace {

// As find's -name and -path: '*' and '?' match any byte, '/' and a leading
// '.' included.
bool Matches(const std::string& pattern, const std::string& linuxPath)
{
    if (pattern.find('/') != std::string::npos)
        return ::fnmatch(pattern.c_str(), linuxPath.c_str(), 0) == 0;
    std::size_t slash = linuxPath.find_last_of('/');
    std::string name = slash == std::string::npos ? linuxPath : linuxPath.substr(slash + 1);
    return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

}  // namespace

void CExclusions::AddFilePattern(std::string pattern)
{
    m_filePatterns.push_back(std::move(pattern));
}

void CExclusions::AddFolderPattern(std::string pattern)
{
    m_folderPatterns.push_back(std::move(pattern));
}

bool CExclusions::Excludes(const std::string& linuxPath, bool bFolder) const
{
    for (const std::string& pattern : bFolder ? m_folderPatterns : m_filePatterns)
        if (Matches(pattern, linuxPath))
            return true;
    return false;
}
