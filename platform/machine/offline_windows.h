// An offline Windows installation: the root of a Windows system volume,
// mounted or copied, whose Windows folder and registry files are found
// without regard to case and reached through open folders alone.
#pragma once

#include <string>

namespace win::machine {

struct Installation {
    Installation() = default;
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;
    ~Installation();

    // NT: the SOFTWARE hive in System32\config; Win95: SYSTEM.DAT, read only.
    enum Family { NONE, NT, WIN95 };
    Family family = NONE;
    std::string windowsFolder;  // the Windows folder's name, as spelt on the volume
    int registryFolderFd = -1;  // the folder that holds the registry file
    std::string registryFile;   // its name, as spelt on the volume
};

// Looks for the installation on the volume open at rootFd: a folder named
// WINDOWS or WINNT in any case, holding System32\config\SOFTWARE or
// SYSTEM.DAT (in any case), no link followed on the way.
void FindInstallation(int rootFd, Installation& installation);

}  // namespace win::machine
