// `orvane scan --move DIR`: infected files moved into a quarantine folder in
// place of a deletion, each under a name of its own, without its executable
// bits, and recorded in the folder's manifest.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/kernel32/paths.h"
#include "scan/move_instead.h"
#include "ui/file_bytes.h"

// The quarantine folder at path, opened once, never through a link: made
// when missing (mode 0700), and refused when another user owns it. An error
// text for the user otherwise.
int OpenQuarantineFolder(const std::filesystem::path& path, std::string& error);

class CQuarantine {
public:
    // Opens the folder at path (see OpenQuarantineFolder) and its manifest;
    // null, with the error in `error`, when either cannot be used.
    static std::unique_ptr<CQuarantine> Open(const std::filesystem::path& path, std::string& error);

    ~CQuarantine();
    CQuarantine(const CQuarantine&) = delete;
    CQuarantine& operator=(const CQuarantine&) = delete;

    // Moves the file examined as `entry` in: renamed in where the folder is
    // on the same file system, else copied, synced and then removed from its
    // folder as a deletion removes it. linuxPath and shownPath name it as the
    // report does. `name` gets its name in the quarantine.
    MoveResult MoveIn(const win::paths::Entry& entry, const std::string& linuxPath, const std::string& shownPath,
                      const std::string& detection, std::string& name);

    const std::filesystem::path& Path() const { return m_path; }
    // The folder's Linux path as the kernel names it, links resolved.
    const std::string& LinuxPath() const { return m_linuxPath; }

private:
    CQuarantine(std::filesystem::path path, int folder, int manifest);

    MoveResult RenameIn(const win::paths::Entry& entry, std::string& name, FileBytes& bytes, bool& bOtherFileSystem);
    MoveResult CopyIn(const win::paths::Entry& entry, const struct stat& info, std::string& name, FileBytes& bytes);
    bool Record(const FileBytes& bytes, const struct stat& info, const std::string& name, const std::string& linuxPath,
                const std::string& shownPath, const std::string& detection);

    std::filesystem::path m_path;
    std::string m_linuxPath;
    win::paths::UniqueFd m_folder;
    win::paths::UniqueFd m_manifest;
};
