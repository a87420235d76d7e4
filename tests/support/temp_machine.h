// A Windows machine made for one test in a fresh temporary folder, which the
// platform uses as its machine until the test ends: drive_c/windows, the
// drive link c: -> ../drive_c and, on request, the registry files as Wine
// writes them. The folder is removed with the object.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/fixture_path.h"

class TempMachine {
public:
    // A machine with drive C: and no registry files.
    TempMachine();
    // A machine as Wine leaves it for version ("win98": Windows 95 family,
    // "winxp": NT family): system.reg types drive C: as "hd", user.reg names
    // the version.
    explicit TempMachine(const std::string& version);
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path DriveC() const { return m_root / "drive_c"; }
    std::filesystem::path SystemRegPath() const { return m_root / "system.reg"; }
    std::filesystem::path UserRegPath() const { return m_root / "user.reg"; }

    // Links drive letter (lower case) to target, as dosdevices/<letter>:.
    void LinkDrive(char letter, const std::filesystem::path& target) const;
    // Links drive letter to target and types it by the Software\Wine\Drives
    // override in system.reg when type is not empty ("hd", "cdrom"...).
    void AddDrive(char letter, const std::filesystem::path& target, const std::string& type = "");
    // Gives a drive another type through the override.
    void SetDriveType(char letter, const std::string& type);

    // Writes a file below drive C: (path relative to it), making its folders.
    std::filesystem::path WriteFile(const std::filesystem::path& relative, std::string_view bytes = "") const;

    // Replaces system.reg or user.reg by a file holding these key sections.
    void WriteSystemReg(std::string_view keys) const;
    void WriteUserReg(std::string_view keys) const;
    // Adds key sections to the system.reg that carries the drive types.
    void AddSystemRegKeys(const std::string& sections);
    std::string SystemReg() const;
    // Lays the sample registry files down as system.reg and user.reg.
    void UseSampleHives() const;

private:
    void WriteDrivesAndKeys() const;

    std::filesystem::path m_root;
    std::string m_driveValues;
    std::string m_extraKeys;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes);
