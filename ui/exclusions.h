// `orvane scan --exclude PATTERN` and `--exclude-dir PATTERN`: shell
// patterns (fnmatch). One without a '/' is matched against a name; one with
// a '/' against the path under the PATH it was found under (as `find PATH
// -path` sees it; in a machine scan, the path from the drive's root) and
// against the whole Linux path. A trailing '/' makes a pattern match folders
// only, and a leading "./" is taken off.
#pragma once

#include <string>
#include <vector>

class CExclusions {
public:
    // A pattern for files, or for folders where it ends with '/'.
    void AddFilePattern(std::string pattern);
    void AddFolderPattern(std::string pattern);
    bool Empty() const { return m_filePatterns.empty() && m_folderPatterns.empty(); }

    // Whether the file or folder at linuxPath, reached as pathUnderNamed, is
    // left out. Safe to call from several threads at once.
    bool Excludes(const std::string& linuxPath, const std::string& pathUnderNamed, bool bFolder) const;

private:
    struct Pattern {
        std::string text;
        bool bPath;  // holds a '/': matched against paths, not names
    };
    static Pattern Parsed(std::string pattern);

    std::vector<Pattern> m_filePatterns;
    std::vector<Pattern> m_folderPatterns;
};

// The path of what lies at relative below the PATH named, as `find named`
// would print it: "./" and a trailing '/' taken off named first, so "./o1/"
// and "a/b" give "o1/a/b". relative empty is named itself.
std::string PathUnderNamed(std::string named, const std::string& relative);
