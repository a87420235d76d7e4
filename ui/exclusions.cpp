/*
 * Keeps exclusion patterns in two lists, one for files and one for folders, and tests a path only
 * against the list of its kind. Parsed normalises each pattern and records whether it held a '/'.
 * That flag decides whether the pattern is matched against the name alone or against both the full
 * Linux path and the path under the named PATH.
 */
#include "ui/exclusions.h"

#include <fnmatch.h>

namespace {

// "./a" and ".//a" as "a"; an absolute path is kept.
void DropLeadingDots(std::string& path)
{
    // Each pass takes off "." and every slash after it, so "././a" becomes "a" and "./" alone
    // becomes empty.
    while (path.size() >= 2 && path[0] == '.' && path[1] == '/') {
        std::size_t rest = path.find_first_not_of('/', 1);
        path.erase(0, rest == std::string::npos ? path.size() : rest);
    }
}

// "a/" as "a"; "/" stays.
void DropTrailingSlashes(std::string& path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

// As find's -name and -path: '*' and '?' match any byte, '/' and a leading
// '.' included.
bool Matches(const std::string& pattern, const std::string& text)
{
    return ::fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

std::string NameOf(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

CExclusions::Pattern CExclusions::Parsed(std::string pattern)
{
    DropTrailingSlashes(pattern);
    // The '/' test comes after trailing slashes are dropped but before the leading "./" goes, so
    // "./a" still counts as a path pattern and "a/" does not.
    bool bPath = pattern.find('/') != std::string::npos;
    DropLeadingDots(pattern);
    return {std::move(pattern), bPath};
}

void CExclusions::AddFilePattern(std::string pattern)
{
    // The size > 1 test keeps "/" itself a file pattern.
    bool bFoldersOnly = pattern.size() > 1 && pattern.back() == '/';
    (bFoldersOnly ? m_folderPatterns : m_filePatterns).push_back(Parsed(std::move(pattern)));
}

void CExclusions::AddFolderPattern(std::string pattern)
{
    m_folderPatterns.push_back(Parsed(std::move(pattern)));
}

bool CExclusions::Excludes(const std::string& linuxPath, const std::string& pathUnderNamed, bool bFolder) const
{
    for (const Pattern& pattern : bFolder ? m_folderPatterns : m_filePatterns) {
        // A path pattern excludes when either form of the path matches.
        bool bMatch = pattern.bPath ? Matches(pattern.text, linuxPath) || Matches(pattern.text, pathUnderNamed)
                                    : Matches(pattern.text, NameOf(linuxPath));
        if (bMatch)
            return true;
    }
    return false;
}

std::string PathUnderNamed(std::string named, const std::string& relative)
{
    DropLeadingDots(named);
    DropTrailingSlashes(named);
    // A named "." adds nothing, so the relative path comes back alone; "./" was already emptied by
    // DropLeadingDots.
    if (named == ".")
        named.clear();
    if (relative.empty() || named.empty())
        return named + relative;
    // named ends with '/' here only when it is "/", since trailing slashes were dropped: "/" and
    // "a" give "/a".
    return named + (named.back() == '/' ? "" : "/") + relative;
}
