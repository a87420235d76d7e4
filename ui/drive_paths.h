// The Linux path behind a Windows path of the machine in use, made from the
// names alone: each name's escape undone under its drive root's Linux path.
#pragma once

#include <array>
#include <string>
#include <string_view>

class CDrivePaths {
public:
    // Reads the Linux path of every drive root once.
    void Load();
    // "C:\a\b" as "/root/of/c/a/b"; safe to call from several threads.
    std::string LinuxPathOf(std::string_view windowsPath) const;
    // "C:\a\b" as "a/b", the Linux path from its drive's root.
    static std::string PathFromDriveRoot(std::string_view windowsPath);

private:
    std::array<std::string, 26> m_roots;
};
