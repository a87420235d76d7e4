// What a scan covers, chosen once when it starts: it says which steps the
// scan takes and which words are true of what it did.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/string.h"
#include "platform/machine/machine.h"

// A file of a FILE target's folder, named on its own.
struct NamedFile {
    std::string path;       // "C:\\name"
    std::string linuxName;  // its name in the folder
    bool bRegular = false;  // a regular file when it was named
};

struct ScanTarget {
    enum Kind {
        WINE_PREFIX,      // a Wine prefix: started again, and its next start deletes what was deferred
        OWN_MACHINE,      // our own default machine: never started again
        OFFLINE_WINDOWS,  // a Windows installation that is not running: its hive is the registry
        FOLDER,           // a folder as drive C:, with no registry
        FILE,             // one file of a folder, with no registry
    };
    Kind kind = WINE_PREFIX;
    CString strFile;   // FILE: its path on drive C:, "C:\name"
    CString strShown;  // FOLDER and FILE: the Linux path of the folder that is drive C:
    // FILE: when not empty, the files of that folder examined in this order
    // in place of strFile, their heads read ahead as a sweep reads them.
    std::vector<NamedFile> files;
    // The machine opened for the scan, which the platform calls act on.
    std::shared_ptr<const win::machine::Machine> pMachine;

    // A machine has fixed drives and a registry (or a hive) to repair.
    bool IsMachine() const { return kind == WINE_PREFIX || kind == OWN_MACHINE || kind == OFFLINE_WINDOWS; }
    // Whether a next start carries out the deletions deferred to it.
    bool HasNextStart() const { return kind == WINE_PREFIX; }
};

// The scan of the whole of the machine opened, as what it has makes it.
ScanTarget MachineTarget(std::shared_ptr<const win::machine::Machine> pMachine);
