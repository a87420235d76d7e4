#include "temp_machine.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/machine/machine.h"

namespace fs = std::filesystem;

namespace {

const char* const kSystemRegHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win32\n";

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

TempMachine::TempMachine(const std::string& kind)
{
    std::string pattern = (fs::temp_directory_path() / "orvane-machine-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary machine");
    m_root = pattern;
    fs::create_directories(m_root / "drive_c" / "windows");
    fs::create_directories(m_root / "dosdevices");
    fs::create_directory_symlink("../drive_c", m_root / "dosdevices" / "c:");
    m_driveValues = "\"c:\"=\"hd\"\n";
    WriteRegistry();
    WriteText(m_root / "user.reg",
              "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
              "#arch=win32\n\n[Software\\\\Wine] 1700000000\n#time=1da1b2c3d4e5f60\n\"Version\"=\"" +
                  kind + "\"\n");
    win::machine::UseRoot(m_root);
}

TempMachine::~TempMachine()
{
    std::error_code ec;
    // Hand back write permission everywhere first, so nothing is left behind.
    for (auto it = fs::recursive_directory_iterator(m_root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(m_root, ec);
}

void TempMachine::AddDrive(char letter, const fs::path& target, const std::string& type)
{
    fs::create_directory_symlink(target, m_root / "dosdevices" / (std::string(1, letter) + ":"));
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
    fs::path path = DriveC() / relative;
    fs::create_directories(path.parent_path());
    WriteText(path, bytes);
    return path;
}

std::string TempMachine::SystemReg() const
{
    return ReadWholeFile(m_root / "system.reg");
}

void TempMachine::AddSystemRegKeys(const std::string& sections)
{
    m_extraKeys += sections;
    WriteRegistry();
}

void TempMachine::WriteRegistry()
{
    WriteText(m_root / "system.reg",
              std::string(kSystemRegHeader) + m_extraKeys +
                  "\n[Software\\\\Wine\\\\Drives] 1700000000\n#time=1da1b2c3d4e5f60\n" + m_driveValues);
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string InfectedBytes()
{
    return std::string("\x77\x05\x7F\x1D\x3B\x1A\x3D\x15", 8);
}
