// `orvane scan --move DIR`: infected files moved into a quarantine folder in
// place of a deletion, each under a name of its own, without its executable
// bits, and recorded in the folder's journal before and after the move.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/kernel32/paths.h"
#include "scan/move_instead.h"

struct FileBytes;

class CQuarantine {
public:
    // Opens the folder at path by the quarantine's folder rule (made when
    // missing) and its manifest; null, with the error in `error`, when
    // either cannot be used.
    static std::unique_ptr<CQuarantine> Open(const std::filesystem::path& path, std::string& error);

    ~CQuarantine();
    CQuarantine(const CQuarantine&) = delete;
    CQuarantine& operator=(const CQuarantine&) = delete;

    // Moves the file examined as `entry` in: its bytes hashed through the
    // descriptor held since its examination and its "moving" line synced,
    // then renamed in where the folder is on the same file system, else
    // copied, synced and removed from its folder as a deletion removes it,
    // then its "moved" line. linuxPath and shownPath name it as the report
    // does. `name` gets its name in the quarantine. A MOVED result with an
    // error is a file moved whole whose "moved" line could not be written.
    MoveResult MoveIn(const win::paths::Entry& entry, const std::string& linuxPath, const std::string& shownPath,
                      const std::string& detection, std::string& name);

    const std::filesystem::path& Path() const { return m_path; }
    // Whether the folder at linuxPath is this quarantine, by its identity,
    // whatever path or mount reaches it.
    bool IsItself(const std::string& linuxPath) const;

private:
    CQuarantine(std::filesystem::path path, win::paths::UniqueFd folder, win::paths::UniqueFd manifest);

    MoveResult RenameIn(const win::paths::Entry& entry, const std::string& name, const FileBytes& bytes,
                        bool& bOtherFileSystem);
    MoveResult CopyIn(const win::paths::Entry& entry, const struct stat& info, const std::string& name,
                      const FileBytes& bytes);

    std::filesystem::path m_path;
    win::paths::UniqueFd m_folder;
    win::paths::UniqueFd m_manifest;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
