// A Windows machine made for one test in a temporary folder: drive C: and
// the registry files, with helpers to fill and read them.
#pragma once

#include <filesystem>
#include <string>

#include "platform/machine/test_machine.h"

class TempMachine {
public:
    // kind: the Windows version Wine records, "win98" (Windows 95 family) or
    // "winxp" (NT family).
    explicit TempMachine(const std::string& kind = "winxp");

    const std::filesystem::path& Root() const { return m_machine.Root(); }
    std::filesystem::path DriveC() const { return m_machine.DriveC(); }

    // Adds drive letter (lower case) leading to target, typed by the
    // Software\Wine\Drives override when type is not empty ("hd", "cdrom"...).
    void AddDrive(char letter, const std::filesystem::path& target, const std::string& type = "");
    // Gives an existing drive another type through the override.
    void SetDriveType(char letter, const std::string& type);

    // Writes a file below drive C: (path relative to it, '/' separated).
    std::filesystem::path WriteFile(const std::string& relative, const std::string& bytes);

    std::string SystemReg() const;
    // Adds key sections, in Wine's format, to system.reg.
    void AddSystemRegKeys(const std::string& sections);

private:
    void WriteRegistry();

    orvane_test::TestMachine m_machine;
    std::string m_driveValues;
    std::string m_extraKeys;
};

using orvane_test::ReadWholeFile;

// The 8 big-endian bytes of signature row 3, "VBS.LoveLetter.A": a file that
// holds them is infected.
std::string InfectedBytes();

// A key section of system.reg with the worm's start-up entry "MSKernel32".
extern const char* const kWormRunSection;
