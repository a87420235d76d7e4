/*
 * Answers GetVersionExA with the Windows version being emulated. EmulatedVersion chooses it from
 * the registry in a fixed order: a version name in the current user's Software\Wine key selects a
 * row of VERSIONS; otherwise the machine's NT or 9x CurrentVersion key adjusts a default;
 * otherwise the NT default is used. GetVersionExA checks the caller's size field, then copies the
 * numbers and service pack text.
 */
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/call_boundary.h"
#include "platform/kernel32/name_order.h"
#include "platform/kernel32/sysinfoapi.h"
#include "platform/machine/registry/machine_registry.h"

namespace win {

namespace {

struct WindowsVersion {
    std::string_view name;
    DWORD major;
    DWORD minor;
    DWORD build;
    DWORD platform;
    std::string_view servicePack;
};

// Each name is matched without regard to case against the user's version value; a name not listed
// falls back to DEFAULT_NT.
constexpr WindowsVersion VERSIONS[] = {
    {"win20", 2, 0, 0, VER_PLATFORM_WIN32s, ""},
    {"win30", 3, 0, 0, VER_PLATFORM_WIN32s, ""},
    {"win31", 3, 10, 0, VER_PLATFORM_WIN32s, ""},
    {"win95", 4, 0, 950, VER_PLATFORM_WIN32_WINDOWS, ""},
    {"win98", 4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, " A "},
    {"winme", 4, 90, 3000, VER_PLATFORM_WIN32_WINDOWS, " "},
    {"nt351", 3, 51, 1057, VER_PLATFORM_WIN32_NT, "Service Pack 5"},
    {"nt40", 4, 0, 1381, VER_PLATFORM_WIN32_NT, "Service Pack 6a"},
    {"win2k", 5, 0, 2195, VER_PLATFORM_WIN32_NT, "Service Pack 4"},
    {"winxp", 5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 3"},
    {"winxp64", 5, 2, 3790, VER_PLATFORM_WIN32_NT, "Service Pack 2"},
    {"win2003", 5, 2, 3790, VER_PLATFORM_WIN32_NT, "Service Pack 2"},
    {"vista", 6, 0, 6002, VER_PLATFORM_WIN32_NT, "Service Pack 2"},
    {"win2008", 6, 0, 6002, VER_PLATFORM_WIN32_NT, "Service Pack 2"},
    {"win7", 6, 1, 7601, VER_PLATFORM_WIN32_NT, "Service Pack 1"},
    {"win2008r2", 6, 1, 7601, VER_PLATFORM_WIN32_NT, "Service Pack 1"},
    {"win8", 6, 2, 9200, VER_PLATFORM_WIN32_NT, ""},
    {"win81", 6, 3, 9600, VER_PLATFORM_WIN32_NT, ""},
    {"win10", 10, 0, 19045, VER_PLATFORM_WIN32_NT, ""},
    {"win11", 10, 0, 22631, VER_PLATFORM_WIN32_NT, ""},
};

constexpr WindowsVersion DEFAULT_NT = {"win10", 10, 0, 19045, VER_PLATFORM_WIN32_NT, ""};
// The starting point for a 9x machine key; unlike the table's win98 row, it has an empty service
// pack.
constexpr WindowsVersion DEFAULT_WINDOWS = {"win98", 4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, ""};

constexpr const char* NT_VERSION_KEY = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* WINDOWS_VERSION_KEY = "Software\\Microsoft\\Windows\\CurrentVersion";

// Reads "major.minor[.build]" into the version; parts that are missing stay.
void ParseVersionNumbers(std::string_view text, WindowsVersion& version)
{
    DWORD* parts[] = {&version.major, &version.minor, &version.build};
    for (DWORD* part : parts) {
        DWORD value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc())
            return;
        *part = value;
        text.remove_prefix(end - text.data());
        // "4.10.2222" fills all three parts; "6.1" sets major 6 and minor 1 and keeps the build.
        // Text that does not begin with a digit changes nothing.
        if (text.empty() || text.front() != '.')
            return;
        text.remove_prefix(1);
    }
}

std::optional<std::string> ReadMachineText(const char* key, const char* value)
{
    return registry::ReadText(registry::Hive::LocalMachine, key, value);
}

// The version that Wine records for the machine, or what its registry shows.
WindowsVersion EmulatedVersion(std::string& servicePack)
{
    if (std::optional<std::string> name =
            registry::ReadText(registry::Hive::CurrentUser, "Software\\Wine", "Version")) {
        for (const WindowsVersion& version : VERSIONS)
            if (paths::NamesEqualIgnoringCase(*name, version.name))
                return version;
        return DEFAULT_NT;
    }
    // The NT key wins when both keys exist, and its values start from DEFAULT_NT, so any missing
    // value keeps 10.0.19045.
    if (registry::KeyExists(registry::Hive::LocalMachine, NT_VERSION_KEY)) {
        WindowsVersion version = DEFAULT_NT;
        if (std::optional<std::string> numbers = ReadMachineText(NT_VERSION_KEY, "CurrentVersion"))
            ParseVersionNumbers(*numbers, version);
        if (std::optional<std::string> build = ReadMachineText(NT_VERSION_KEY, "CurrentBuildNumber"))
            std::from_chars(build->data(), build->data() + build->size(), version.build);
        if (std::optional<std::string> pack = ReadMachineText(NT_VERSION_KEY, "CSDVersion")) {
            // version.servicePack is a view, so the text lives in the caller's string, which must
            // outlive the returned version.
            servicePack = *pack;
            version.servicePack = servicePack;
        }
        return version;
    }
    if (std::optional<std::string> numbers = ReadMachineText(WINDOWS_VERSION_KEY, "VersionNumber")) {
        WindowsVersion version = DEFAULT_WINDOWS;
        ParseVersionNumbers(*numbers, version);
        return version;
    }
    return DEFAULT_NT;
}

}  // namespace

// The Windows 95 family keeps the major and minor version in the high word
// of the build number.
BOOL GetVersionExA(OSVERSIONINFOA* versionInfo)
{
    return CallBoundary(BOOL{FALSE}, [&]() -> BOOL {
        // Any other size, larger or smaller, is refused with FALSE.
        if (!versionInfo || versionInfo->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
            return FALSE;
        std::string servicePack;
        WindowsVersion version = EmulatedVersion(servicePack);
        versionInfo->dwMajorVersion = version.major;
        versionInfo->dwMinorVersion = version.minor;
        // For win98 this gives (4<<24)|(10<<16)|2222, that is 0x040A08AE; only the low 16 bits of
        // the build are kept.
        versionInfo->dwBuildNumber = version.platform == VER_PLATFORM_WIN32_WINDOWS
                                         ? (version.major << 24) | (version.minor << 16) | (version.build & 0xFFFF)
                                         : version.build;
        versionInfo->dwPlatformId = version.platform;
        // Text longer than 127 characters is cut to leave room for the terminator.
        std::string_view text = version.servicePack.substr(0, sizeof(versionInfo->szCSDVersion) - 1);
        std::memcpy(versionInfo->szCSDVersion, text.data(), text.size());
        versionInfo->szCSDVersion[text.size()] = '\0';
        return TRUE;
    });
}

}  // namespace win
