/*
 * Turns a machine into the target a scan runs on, and names the machine in use when it cannot be
 * scanned, checking its folder, then its installation, then its drives.
 */
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/kernel32/fileapi.h"
#include "platform/kernel32/name_escape.h"
#include "platform/machine/machine.h"
#include "scan/scan.h"

using namespace win;

ScanTarget MachineTarget(std::shared_ptr<const machine::Machine> pMachine)
{
    ScanTarget target;
    switch (pMachine->RegistryKept()) {
    case machine::Machine::Registry::WINE_FILES:
        target.kind = pMachine->IsStartedAgain() ? ScanTarget::WINE_PREFIX : ScanTarget::OWN_MACHINE;
        break;
    case machine::Machine::Registry::HIVE:
        target.kind = ScanTarget::OFFLINE_WINDOWS;
        break;
    case machine::Machine::Registry::NONE:
        target.kind = ScanTarget::FOLDER;
        break;
    }
    // The machine is moved into the target only after the switch, which still reads it through
    // pMachine.
    target.pMachine = std::move(pMachine);
    return target;
}

// A machine that is not there, or has no fixed drive, would give an
// all-clear for nothing: it is named instead.
CString CScan::MachineProblem()
{
    std::shared_ptr<const machine::Machine> inUse = machine::InUse();
    const machine::OpenRoot& root = inUse->Folder();
    // The path is quoted with its control characters escaped, so that any message below starts
    // with a readable name.
    CString strName = "'" + CString(paths::ControlsEscaped(inUse->Path().string()).c_str()) + "'";
    if (root.fd < 0) {
        if (root.error == ELOOP)
            return strName + " is a symbolic link: name the folder it leads to";
        return strName + " cannot be opened: " + std::strerror(root.error);
    }
    if (inUse->RegistryKept() == machine::Machine::Registry::HIVE &&
        inUse->Offline().family == machine::Installation::NONE)
        return strName +
               " holds no Windows installation: no WINDOWS or WINNT folder with System32\\config\\SOFTWARE "
               "or SYSTEM.DAT";
    DWORD dwDrives = GetLogicalDrives();
    // Only the letter changes from one drive to the next; the colon and the terminating zero stay.
    char szDriveRoot[3] = "A:";
    // Bit i of the mask stands for drive letter 'A' + i: bit 2 gives "C:". The first fixed drive
    // found ends the search with an empty problem.
    for (int i = 0; i < 32; i++) {
        szDriveRoot[0] = static_cast<char>('A' + i);
        if ((dwDrives & (1u << i)) != 0 && GetDriveTypeA(szDriveRoot) == DRIVE_FIXED)
            return CString();
    }
    return strName + " is no Windows machine: it has no fixed drive";
}
