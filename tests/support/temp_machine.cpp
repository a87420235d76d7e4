#include "temp_machine.h"

#include <sstream>

namespace fs = std::filesystem;

TempMachine::TempMachine(const std::string& kind)
{
    m_driveValues = "\"c:\"=\"hd\"\n";
    WriteRegistry();
    m_machine.WriteUserReg("[Software\\\\Wine] 1700000000\n#time=1da1b2c3d4e5f60\n\"Version\"=\"" + kind + "\"\n");
}

void TempMachine::AddDrive(char letter, const fs::path& target, const std::string& type)
{
    m_machine.LinkDrive(letter, target);
    if (!type.empty())
        m_driveValues += "\"" + std::string(1, letter) + ":\"=\"" + type + "\"\n";
    WriteRegistry();
}

void TempMachine::SetDriveType(char letter, const std::string& type)
{
    std::string line = "\"" + std::string(1, letter) + ":\"=";
    std::istringstream lines(m_driveValues);
    std::string kept;
    for (std::string value; std::getline(lines, value);)
        if (!value.starts_with(line))
            kept += value + "\n";
    m_driveValues = kept + line + "\"" + type + "\"\n";
    WriteRegistry();
}

fs::path TempMachine::WriteFile(const std::string& relative, const std::string& bytes)
{
    return m_machine.WriteFile(relative, bytes);
}

std::string TempMachine::SystemReg() const
{
    return ReadWholeFile(Root() / "system.reg");
}

void TempMachine::AddSystemRegKeys(const std::string& sections)
{
    m_extraKeys += sections;
    WriteRegistry();
}

void TempMachine::WriteRegistry()
{
    m_machine.WriteSystemReg(m_extraKeys + "\n[Software\\\\Wine\\\\Drives] 1700000000\n#time=1da1b2c3d4e5f60\n" +
                             m_driveValues);
}

std::string InfectedBytes()
{
    return std::string("\x77\x05\x7F\x1D\x3B\x1A\x3D\x15", 8);
}

const char* const kWormRunSection =
    "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000\n#time=1da1b2c3d4e5f60\n"
    "\"MSKernel32\"=\"C:\\\\WINDOWS\\\\SYSTEM\\\\MSKernel32.vbs\"\n";
