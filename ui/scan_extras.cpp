#include <filesystem>

#include "ui/exclusions.h"
#include "ui/quarantine.h"
#include "ui/scan_command.h"

// Exclusions are matched against the Linux path made from the names of the
// Windows path alone, so the sweep walks no path again to match them. The
// quarantine folder is left out too, by its identity, wherever the sweep
// meets it: what it holds was handled already.
void CScanCommand::ApplyExtras()
{
    m_drivePaths.Load();
    bool bExcluding = m_extras.pExclusions != nullptr && !m_extras.pExclusions->Empty();
    if (bExcluding || m_extras.pQuarantine != nullptr) {
        m_scan.m_isExcluded = [this](const std::string& strPath, bool bFolder) {
            std::string linuxPath = m_drivePaths.LinuxPathOf(strPath);
            return (bFolder && m_extras.pQuarantine != nullptr && m_extras.pQuarantine->IsItself(linuxPath)) ||
                   (m_extras.pExclusions != nullptr &&
                    m_extras.pExclusions->Excludes(linuxPath, PathUnderTarget(strPath), bFolder));
        };
    }
    if (m_extras.pQuarantine != nullptr)
        m_scan.m_pMoveInstead = this;
}

// The path an exclusion sees below what is scanned: under the PATH as named
// (a file scanned is the PATH itself), or from the drive's root of a machine.
std::string CScanCommand::PathUnderTarget(const std::string& strPath) const
{
    if (m_scan.m_target.IsMachine())
        return CDrivePaths::PathFromDriveRoot(strPath);
    if (m_scan.m_target.kind != ScanTarget::FILE)
        return PathUnderNamed(m_extras.namedPath, CDrivePaths::PathFromDriveRoot(strPath));
    auto named = m_extras.namedFiles.find(strPath);
    return PathUnderNamed(named != m_extras.namedFiles.end() ? named->second : m_extras.namedPath, std::string());
}

MoveResult CScanCommand::MoveAway(const win::paths::Entry& entry, LPCSTR lpszPath, LPCSTR lpszDetection)
{
    MoveResult moved =
        m_extras.pQuarantine->MoveIn(entry, m_strFoundLinuxPath, Shown(lpszPath), lpszDetection, m_strMovedName);
    m_strMovedTo = (m_extras.pQuarantine->Path() / m_strMovedName).string();
    if (moved.kind == MoveResult::MOVED && moved.dwError != 0)
        m_lines.WriteErr("orvane: " + m_strMovedTo + ": the quarantine's manifest could not record that the move " +
                         "ended (" + std::string(ReasonText(moved.dwError)) + "); its entry is whole and restorable\n");
    return moved;
}

void CScanCommand::OnExcluded(LPCSTR lpszPath, BOOL bFolder)
{
    m_report.Excluded(Shown(lpszPath), m_drivePaths.LinuxPathOf(lpszPath), bFolder != FALSE);
    StopOnWriteFailure();
}
