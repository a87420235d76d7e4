/*
 * Gives each directory entry an 8.3 short name and maps a short name back to its entry. Assign
 * lists a directory and settles names in three passes: valid names keep themselves in listing
 * order, names generated earlier are reused while still free, and the rest are numbered through
 * BasisOf and Candidate. Results sit in a small most-recently-used cache keyed by device and
 * inode, trusted while the directory's mtime matches. g_mutex guards that cache, and NamesOf must
 * be called with it held.
 */
#include "platform/kernel32/short_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/kernel32/directory_entries.h"
#include "platform/kernel32/name_escape.h"
#include "platform/kernel32/name_order.h"

namespace win::paths {

namespace {

// Adding a seventeenth directory drops the least recently used one; if that directory is asked for
// again, its names are generated afresh with no earlier names to reuse.
constexpr std::size_t CACHED_DIRECTORIES = 16;

// True only for ASCII letters, digits and the listed punctuation, so any byte of 0x80 or above
// always needs a generated name.
bool IsShortNameCharacter(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("$%'-_@~`!(){}^#&").find(static_cast<char>(c)) != std::string_view::npos;
}

// Only ASCII letters change, so two kept names that differ only in ASCII case collide in Assign's
// taken set.
std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The characters of a short name taken from a long one: upper case, spaces
// and dots dropped, anything else outside the short-name set as '_' (one
// per UTF-8 character).
std::string ShortCharacters(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '.')
            continue;
        // A UTF-8 lead byte: its continuation bytes are skipped, so "Año" becomes "A_O", with one
        // underscore for the two-byte ñ.
        if (c >= 0xC0) {
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
                ++i;
            out += '_';
        } else if (IsShortNameCharacter(c)) {
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        } else {
            out += '_';
        }
    }
    return out;
}

struct Basis {
    std::string base;
    std::string extension;
};

// Leading dots are dropped and the last remaining dot splits base from extension: ".bashrc" gives
// base BASHRC and no extension, and "a.b.c" gives base AB and extension C. The base is not cut
// here; Candidate cuts it.
Basis BasisOf(std::string_view windowsName)
{
    std::size_t start = windowsName.find_first_not_of('.');
    std::string_view name = start == std::string_view::npos ? std::string_view() : windowsName.substr(start);
    std::size_t dot = name.rfind('.');
    Basis basis;
    basis.base = ShortCharacters(name.substr(0, dot));
    if (dot != std::string_view::npos)
        basis.extension = ShortCharacters(name.substr(dot + 1)).substr(0, 3);
    // A base with nothing usable, as from "..." or " .txt", becomes a single underscore.
    if (basis.base.empty())
        basis.base = "_";
    return basis;
}

// The base is cut so that base plus ~N fits in eight characters. Number 1 keeps six, so "LONGNAME"
// becomes "LONGNA~1"; number 12 keeps five, giving "LONGN~12". The min keeps at least one base
// character when the tail has eight or more.
std::string Candidate(const Basis& basis, unsigned number)
{
    std::string tail = "~" + std::to_string(number);
    std::string name = basis.base.substr(0, 8 - std::min<std::size_t>(tail.size(), 7)) + tail;
    if (!basis.extension.empty())
        name += "." + basis.extension;
    return name;
}

// Two descriptors or paths that reach the same directory share one cache entry.
struct DirectoryKey {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryKey&) const = default;
};

// The generated short names of one directory, as of its modification time.
struct DirectoryNames {
    DirectoryKey key;
    timespec modified;
    std::unordered_map<std::string, std::string> generated;  // Linux name -> short name
};

std::mutex g_mutex;
std::list<DirectoryNames> g_cache;  // most recently used first

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Assigns the short names of a directory, keeping those handed out before.
bool Assign(int directoryFd, DirectoryNames& names)
{
    std::vector<std::string> linuxNames;
    std::vector<std::string> windowsNames;
    // A failed listing returns false and leaves the names as they were.
    bool listed = ForEachDirectoryEntry(directoryFd, [&](std::string_view name) {
        linuxNames.emplace_back(name);
        windowsNames.push_back(WindowsNameFromLinux(name));
    });
    if (!listed)
        return false;
    // Indices are sorted by listing order, so which of two case twins keeps its own name does not
    // depend on the order the entries are read.
    std::vector<std::size_t> order(linuxNames.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return ListingOrderLess(windowsNames[a], windowsNames[b]); });

    std::unordered_set<std::string> taken;
    std::vector<std::size_t> needing;
    // "README.TXT" listed before "readme.txt" keeps itself; the second then claims the same
    // upper-case form and needs a generated name.
    for (std::size_t i : order)
        if (!IsValidShortName(windowsNames[i]) || !taken.insert(UpperAscii(windowsNames[i])).second)
            needing.push_back(i);

    std::unordered_map<std::string, std::string> generated;
    std::vector<std::size_t> fresh;
    // A name generated earlier is kept only if no name kept in this pass has taken it.
    for (std::size_t i : needing) {
        auto before = names.generated.find(linuxNames[i]);
        if (before != names.generated.end() && taken.insert(before->second).second)
            generated.emplace(linuxNames[i], before->second);
        else
            fresh.push_back(i);
    }
    std::unordered_map<std::string, unsigned> nextNumber;
    // Names are numbered from 1 per base and extension, skipping taken candidates. nextNumber lets
    // a second name with the same basis start after the first one's number.
    for (std::size_t i : fresh) {
        Basis basis = BasisOf(windowsNames[i]);
        unsigned& number = nextNumber.try_emplace(basis.base + "." + basis.extension, 1).first->second;
        std::string candidate = Candidate(basis, number++);
        while (!taken.insert(candidate).second)
            candidate = Candidate(basis, number++);
        generated.emplace(linuxNames[i], std::move(candidate));
    }
    // Names of entries no longer listed are dropped, so a later entry with the same name may get a
    // different short name.
    names.generated = std::move(generated);
    return true;
}

// The names of the directory, brought up to date (or assigned again when
// refresh is set). Called with g_mutex held.
const DirectoryNames* NamesOf(int directoryFd, bool refresh = false)
{
    struct stat info {};
    if (::fstat(directoryFd, &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    DirectoryKey key{info.st_dev, info.st_ino};
    auto found = std::find_if(g_cache.begin(), g_cache.end(), [&](const DirectoryNames& d) { return d.key == key; });
    // A new directory goes to the front, and the oldest beyond CACHED_DIRECTORIES is pushed out; a
    // cached one is moved to the front.
    if (found == g_cache.end()) {
        g_cache.push_front(DirectoryNames{key, {}, {}});
        if (g_cache.size() > CACHED_DIRECTORIES)
            g_cache.pop_back();
    } else {
        g_cache.splice(g_cache.begin(), g_cache, found);
    }
    DirectoryNames& names = g_cache.front();
    // Names are reused only for a directory already cached, with an unchanged mtime, when no
    // refresh is asked.
    bool current = !refresh && found != g_cache.end() && SameTime(names.modified, info.st_mtim);
    if (!current) {
        if (!Assign(directoryFd, names)) {
            // The entry just moved or added to the front is dropped, so no half-assigned names
            // stay cached.
            g_cache.pop_front();
            return nullptr;
        }
        names.modified = info.st_mtim;
    }
    return &names;
}

// AT_SYMLINK_NOFOLLOW lets a link, even a dangling one, count as an entry.
bool EntryExists(int directoryFd, std::string_view linuxName)
{
    struct stat info {};
    return ::fstatat(directoryFd, std::string(linuxName).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

// The base is everything before the first dot, so "A.B.C" fails because its extension "B.C" holds
// a dot. ".X" fails for its empty base and "NAME." for its empty extension.
bool IsValidShortName(std::string_view windowsName)
{
    std::size_t dot = windowsName.find('.');
    std::string_view base = windowsName.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : windowsName.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3)
        return false;
    if (dot != std::string_view::npos && extension.empty())
        return false;
    auto valid = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(),
                           [](char c) { return IsShortNameCharacter(static_cast<unsigned char>(c)); });
    };
    return valid(base) && valid(extension);
}

// A change within the file system's timestamp granularity leaves the
// modification time as it was: a name not found is looked for once more
// after assigning the names again.
std::optional<std::string> ShortNameOf(int directoryFd, std::string_view linuxName)
{
    // An entry gone from the directory gets no name, even if the cache still holds one.
    if (!EntryExists(directoryFd, linuxName))
        return std::nullopt;
    std::string windowsName = WindowsNameFromLinux(linuxName);
    std::lock_guard lock(g_mutex);
    for (bool refresh : {false, true}) {
        const DirectoryNames* names = NamesOf(directoryFd, refresh);
        if (!names)
            return std::nullopt;
        auto found = names->generated.find(std::string(linuxName));
        if (found != names->generated.end())
            return found->second;
        if (IsValidShortName(windowsName) && !refresh)
            return windowsName;
    }
    // After the refresh, a name that still has nothing generated is returned as itself when valid.
    return IsValidShortName(windowsName) ? std::optional(windowsName) : std::nullopt;
}

// Only generated names are searched, without regard to case, so a name that keeps itself is not
// found here. A match whose entry is gone is passed over, and a miss brings one refreshed search.
std::optional<std::string> LinuxNameOfShortName(int directoryFd, std::string_view shortName)
{
    std::lock_guard lock(g_mutex);
    for (bool refresh : {false, true}) {
        const DirectoryNames* names = NamesOf(directoryFd, refresh);
        if (!names)
            return std::nullopt;
        for (const auto& [linuxName, shortOne] : names->generated)
            if (NamesEqualIgnoringCase(shortOne, shortName) && EntryExists(directoryFd, linuxName))
                return linuxName;
    }
    return std::nullopt;
}

}  // namespace win::paths
