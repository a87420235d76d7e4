/*
 * Builds a throwaway Wine-style machine folder and keeps its registry files in step with what a
 * test asks for. The constructor lays out drive_c/windows and the dosdevices link for c: before
 * handing the folder to the platform through win::machine::Use, and the version constructor then
 * adds both registry files. WriteDrivesAndKeys owns system.reg. It rewrites the whole file from
 * m_extraKeys and m_driveValues on every drive or key change, so a direct WriteSystemReg lasts
 * only until the next such change. The destructor makes locked folders enterable again and removes
 * everything.
 */
#include "tests/support/temp_machine.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/machine/machine.h"

namespace fs = std::filesystem;

namespace {

// Appended after every key header written here, so each section carries the same fixed header
// tail.
const char* const STAMP = " 1700000000\n#time=1da1b2c3d4e5f60\n";

// Truncates and rewrites the whole hive on every call; the header names the root its keys are
// relative to.
void WriteHive(const fs::path& file, const char* relativeTo, std::string_view keys)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "WINE REGISTRY Version 2\n;; All keys relative to " << relativeTo << "\n\n#arch=win64\n\n"
        << keys;
}

// Example: DriveValue('d') gives the quoted "d:" followed by =, the prefix every line for that
// drive starts with and the one SetDriveType matches on.
std::string DriveValue(char letter)
{
    return "\"" + std::string(1, letter) + ":\"=";
}

}  // namespace

TempMachine::TempMachine()
{
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the new folder's path; a
    // failure throws before m_root is set.
    std::string pattern = (fs::temp_directory_path() / "orvane-machine-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary machine root");
    m_root = pattern;
    fs::permissions(m_root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(DriveC() / "windows");
    fs::create_directories(m_root / "dosdevices");
    // Relative to dosdevices, so c: resolves to the root's drive_c wherever the root sits.
    LinkDrive('c', "../drive_c");
    win::machine::Use(win::machine::Machine::OpenPrefix(m_root));
}

TempMachine::TempMachine(const std::string& version) : TempMachine()
{
    m_driveValues = DriveValue('c') + "\"hd\"\n";
    WriteDrivesAndKeys();
    WriteUserReg(std::string("[Software\\\\Wine]") + STAMP + "\"Version\"=\"" + version + "\"\n");
}

TempMachine::~TempMachine()
{
    // Folders a test locked are opened again; links are not followed.
    std::error_code ec;
    // Errors go to ec and are ignored; adding owner rwx to each real folder lets remove_all enter
    // and delete what a test made unwritable, and symlinks are skipped so nothing outside the root
    // changes.
    for (auto it = fs::recursive_directory_iterator(m_root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_root, ec);
}

void TempMachine::LinkDrive(char letter, const fs::path& target) const
{
    fs::create_symlink(target, m_root / "dosdevices" / std::string{letter, ':'});
}

void TempMachine::AddDrive(char letter, const fs::path& target, const std::string& type)
{
    LinkDrive(letter, target);
    // With an empty type the drive is linked but no override line is added; system.reg is still
    // rewritten.
    if (!type.empty())
        m_driveValues += DriveValue(letter) + "\"" + type + "\"\n";
    WriteDrivesAndKeys();
}

void TempMachine::SetDriveType(char letter, const std::string& type)
{
    const std::string line = DriveValue(letter);
    std::istringstream lines(m_driveValues);
    std::string kept;
    // Drops every earlier line for this letter, duplicates included, and appends the new one at
    // the end; for 'c' and "cdrom", the "hd" line for c: is replaced by a "cdrom" one.
    for (std::string value; std::getline(lines, value);)
        if (!value.starts_with(line))
            kept += value + "\n";
    m_driveValues = kept + line + "\"" + type + "\"\n";
    WriteDrivesAndKeys();
}

fs::path TempMachine::WriteFile(const fs::path& relative, std::string_view bytes) const
{
    fs::path path = DriveC() / relative;
    fs::create_directories(path.parent_path());
    WriteWholeFile(path, bytes);
    return path;
}

void TempMachine::WriteSystemReg(std::string_view keys) const
{
    WriteHive(SystemRegPath(), "\\\\Machine", keys);
}

void TempMachine::WriteUserReg(std::string_view keys) const
{
    WriteHive(UserRegPath(), "\\\\User\\\\S-1-5-21-0-0-0-1000", keys);
}

void TempMachine::AddSystemRegKeys(const std::string& sections)
{
    m_extraKeys += sections;
    WriteDrivesAndKeys();
}

std::string TempMachine::SystemReg() const
{
    return ReadWholeFile(SystemRegPath());
}

void TempMachine::UseSampleHives() const
{
    fs::copy_file(FixturePath("wine-system.reg"), SystemRegPath(), fs::copy_options::overwrite_existing);
    fs::copy_file(FixturePath("wine-user-win98.reg"), UserRegPath(), fs::copy_options::overwrite_existing);
}

void TempMachine::WriteDrivesAndKeys() const
{
    WriteSystemReg(m_extraKeys + "\n[Software\\\\Wine\\\\Drives]" + STAMP + m_driveValues);
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
