#include "platform/shell32/program_search.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "platform/machine/machine.h"

namespace win::shell {

namespace fs = std::filesystem;

namespace {

bool HasDrive(std::string_view name)
{
    return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The entry of dir called component, matched exactly first, then without regard to case.
bool FindEntry(const fs::path& dir, const std::string& component, fs::path& found)
{
    std::error_code ec;
    if (fs::exists(dir / component, ec)) {
        found = dir / component;
        return true;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (SameIgnoringCase(it->path().filename().native(), component)) {
            found = it->path();
            return true;
        }
    }
    return false;
}

std::vector<std::string> WindowsComponents(std::string_view path)
{
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            components.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    components.push_back(std::move(current));

    std::vector<std::string> normal;
    for (std::string& component : components) {
        if (component.empty() || component == ".")
            continue;
        if (component == "..") {
            if (!normal.empty())
                normal.pop_back();
            continue;
        }
        normal.push_back(std::move(component));
    }
    return normal;
}

ProgramFile FindWindowsPath(std::string_view name)
{
    std::string drive{static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))), ':'};
    fs::path current = win::machine::Root() / "dosdevices" / drive;
    std::error_code ec;
    if (!fs::is_directory(current, ec))
        return {{}, ERROR_PATH_NOT_FOUND};

    std::vector<std::string> components = WindowsComponents(name.substr(2));
    if (components.empty())
        return {current, ERROR_SUCCESS};
    for (std::size_t i = 0; i < components.size(); ++i) {
        bool last = i + 1 == components.size();
        fs::path next;
        if (!FindEntry(current, components[i], next))
            return {{}, last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND};
        if (!last && !fs::is_directory(next, ec))
            return {{}, ERROR_PATH_NOT_FOUND};
        current = next;
    }
    return {current, ERROR_SUCCESS};
}

ProgramFile FindLinuxPath(std::string_view name)
{
    fs::path path{std::string(name)};
    std::error_code ec;
    if (fs::exists(path, ec))
        return {path, ERROR_SUCCESS};
    fs::path parent = path.parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec))
        return {{}, ERROR_PATH_NOT_FOUND};
    return {{}, ERROR_FILE_NOT_FOUND};
}

}  // namespace

ProgramFile FindOnPath(std::string_view name)
{
    const char* variable = std::getenv("PATH");
    std::string_view directories = variable ? variable : "/usr/bin:/bin";
    std::string file(name);
    while (true) {
        std::size_t colon = directories.find(':');
        std::string_view directory = directories.substr(0, colon);
        fs::path candidate = (directory.empty() ? fs::path(".") : fs::path(directory)) / file;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return {candidate, ERROR_SUCCESS};
        if (colon == std::string_view::npos)
            return {{}, ERROR_FILE_NOT_FOUND};
        directories.remove_prefix(colon + 1);
    }
}

ProgramFile FindProgram(std::string_view name)
{
    if (name.empty())
        return {{}, ERROR_FILE_NOT_FOUND};
    if (HasDrive(name))
        return FindWindowsPath(name);
    if (name.find('/') != std::string_view::npos)
        return FindLinuxPath(name);
    if (name.find('\\') != std::string_view::npos)
        return {{}, ERROR_PATH_NOT_FOUND};
    return FindOnPath(name);
}

}  // namespace win::shell
