// Feeds arbitrary bytes to the registry file parser and, for what parses,
// makes the repair's edits one at a time. Each edit may change only the
// lines of its own value; every other line comes back byte for byte, and
// the result parses again to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/registry/registry_file.h"
#include "tests/fuzz/registry_differential.h"

using namespace win;
using namespace win::registry::detail;

namespace {

constexpr std::u16string_view ROOT = u"\\Registry\\Machine";
constexpr std::string_view MINI_HEADER = "WINE REGISTRY Version 2\n[K]\n";

[[noreturn]] void Fail(const char* what, std::string_view before, std::string_view after)
{
    std::fprintf(stderr, "registry fuzz: %s\n--- before (%zu bytes)\n%.*s\n--- after (%zu bytes)\n%.*s\n", what,
                 before.size(), static_cast<int>(before.size()), before.data(), after.size(),
                 static_cast<int>(after.size()), after.data());
    std::abort();
}

// The text split after every '\n'; a last line without one stays as it is.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// The lines of `whole` that are not matched, in order, by `part`; false when
// `part` is not a subsequence of `whole`.
bool LeftOver(const std::vector<std::string_view>& whole, const std::vector<std::string_view>& part, std::string& rest)
{
    std::size_t next = 0;
    for (std::string_view line : whole) {
        if (next < part.size() && part[next] == line)
            ++next;
        else
            rest += line;
    }
    return next == part.size();
}

// True when `lines` are nothing but values named `name`, as a file of one key.
bool OnlyValuesNamed(const std::string& lines, std::u16string_view name)
{
    std::string text = std::string(MINI_HEADER) + lines;
    auto mini = RegistryFile::Parse(text, ROOT);
    if (!mini || mini->Delete({u"K"}, name) != ERROR_SUCCESS)
        return false;
    return mini->Text() == MINI_HEADER;
}

// A key recorded only as the parent of others gets a section of its own,
// a blank line, its header and its time, before its first value: the lines
// after that section when `lines` start with one for `key`.
std::string WithoutNewSection(const std::string& lines, const KeyPath& key)
{
    std::vector<std::string_view> split = Lines(lines);
    if (split.size() < 3 || split[0] != "\n" || !split[2].starts_with("#time="))
        return lines;
    std::string section = std::string(MINI_HEADER.substr(0, MINI_HEADER.find('\n') + 1)) + std::string(split[1]);
    auto mini = RegistryFile::Parse(section, ROOT);
    if (!mini || !mini->Exists(key))
        return lines;
    return lines.substr(split[0].size() + split[1].size() + split[2].size());
}

// A changed text must parse again, to the same text.
void CheckReparses(std::string_view before, const std::string& after)
{
    auto again = RegistryFile::Parse(after, ROOT);
    if (!again)
        Fail("the written text does not parse", before, after);
    if (again->Text() != after)
        Fail("the written text parses to another text", before, after);
}

void CheckDelete(RegistryFile& file, const KeyPath& key, std::u16string_view name)
{
    std::string before = file.Text();
    LONG status = file.Delete(key, name);
    std::string after = file.Text();
    if (status != ERROR_SUCCESS) {
        if (after != before)
            Fail("a failed deletion changed the text", before, after);
        return;
    }
    std::string removed;
    if (!LeftOver(Lines(before), Lines(after), removed) || !OnlyValuesNamed(removed, name))
        Fail("a deletion removed more than its value", before, after);
    if (file.Find(key, name))
        Fail("a deleted value is still found", before, after);
    CheckReparses(before, after);
}

// Sets a value of a key that exists; only that value's lines may change,
// and a value inserted at the end may give the last line its line break.
void CheckSet(RegistryFile& file, const KeyPath& key, std::u16string_view name, const Value& value)
{
    std::string before = file.Text();
    bool existed = file.Find(key, name) != nullptr;
    LONG status = file.Set(key, name, value, false, 0);
    std::string after = file.Text();
    if (status != ERROR_SUCCESS)
        Fail("setting a value of an existing key failed", before, after);
    const Value* found = file.Find(key, name);
    if (!found || found->type != value.type || found->data != value.data)
        Fail("a value set is not found as set", before, after);
    if (after == before)
        return;

    std::string closed = before;
    if (!existed && !closed.empty() && closed.back() != '\n' && after.starts_with(closed))
        closed += '\n';
    std::vector<std::string_view> oldLines = Lines(closed), newLines = Lines(after);
    std::size_t head = 0;
    while (head < oldLines.size() && head < newLines.size() && oldLines[head] == newLines[head])
        ++head;
    std::size_t tail = 0;
    while (tail + head < oldLines.size() && tail + head < newLines.size() &&
           oldLines[oldLines.size() - 1 - tail] == newLines[newLines.size() - 1 - tail])
        ++tail;
    std::string oldMiddle, newMiddle;
    for (std::size_t i = head; i + tail < oldLines.size(); ++i)
        oldMiddle += oldLines[i];
    for (std::size_t i = head; i + tail < newLines.size(); ++i)
        newMiddle += newLines[i];
    if (existed ? !OnlyValuesNamed(oldMiddle, name) : !oldMiddle.empty())
        Fail("setting a value changed other lines", before, after);
    if (!existed)
        newMiddle = WithoutNewSection(newMiddle, key);
    if (!OnlyValuesNamed(newMiddle, name))
        Fail("setting a value wrote other lines", before, after);
    CheckReparses(before, after);
}

std::optional<KeyPath> KeyOf(const RegistryFile& file, std::u16string_view path)
{
    auto key = file.Resolve({}, SplitPath(path));
    if (!key || key->empty())
        return std::nullopt;
    return key;
}

// The pending deletions with one more entry, as the deferred deletion adds it.
Value WithPendingEntry(const Value* existing)
{
    std::u16string units;
    if (existing) {
        units = ToUnits(existing->data);
        if (!units.empty() && units.back() == 0)
            units.pop_back();
        if (!units.empty() && units.back() != 0)
            units += u'\0';
    }
    units += u"\\??\\C:\\windows\\worm.vbs";
    units += u'\0';
    units += u'\0';
    units += u'\0';
    return {TYPE_MULTI_SZ, ToBytes(units)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (std::string difference = DifferenceFromReference(input); !difference.empty())
        Fail(("differs from the reference: " + difference).c_str(), input, "");
    auto file = RegistryFile::Parse(std::string(input), ROOT);
    if (!file)
        return 0;
    if (file->Text() != input)
        Fail("an unchanged file is not written back as read", input, file->Text());

    if (auto run = KeyOf(*file, u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"))
        for (std::u16string_view name : {u"MSKernel32", u"Win32DLL", u"WIN-BUGSFIX"})
            CheckDelete(*file, *run, name);
    if (auto main = KeyOf(*file, u"Software\\Microsoft\\Internet Explorer\\Main"))
        CheckSet(*file, *main, u"Start Page", {TYPE_SZ, ToBytes(std::u16string_view(u"about:blank\0", 12))});
    if (auto session = KeyOf(*file, u"System\\CurrentControlSet\\Control\\Session Manager")) {
        const Value* pending = file->Find(*session, u"PendingFileRenameOperations");
        if (!pending || pending->type == TYPE_MULTI_SZ)
            CheckSet(*file, *session, u"PendingFileRenameOperations", WithPendingEntry(pending));
    }
    return 0;
}
