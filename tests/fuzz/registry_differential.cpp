/*
 * Parses the same text with the lean RegistryFile and the reference and compares whether both
 * parse, the text they write, and lookups over keys and names gathered from the text by a scan of
 * its own. Twelve edits are then made to both, each followed by a comparison of status, found
 * value and text, and a last lookup pass runs at the end. The first mismatch comes back as a short
 * description naming the call and key; agreement gives an empty string.
 */
#include "tests/fuzz/registry_differential.h"

#include <cstddef>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "platform/machine/registry/registry_file.h"
#include "platform/machine/registry/registry_text.h"
#include "tests/fuzz/reference/reference_registry_file.h"

using namespace win;
using namespace win::registry;
using detail::KeyPath;
using detail::Value;

namespace {

constexpr std::u16string_view ROOT = u"\\Registry\\Machine";
// Both limits are checked before each pair is added, which keeps the number of lookups bounded for
// large inputs.
constexpr std::size_t MAX_KEYS = 48;
constexpr std::size_t MAX_NAMES = 12;

// {"A", "B"} shows as "A\B\"; the root key shows as "".
std::string Show(const KeyPath& key)
{
    std::string shown;
    for (const auto& name : key)
        shown += detail::Utf16ToUtf8(name) + "\\";
    return shown;
}

// What the text names: the keys of its section headers, their parents and
// each in another case; its value names; and each value with its key. The
// keys and names a repair looks at come first.
struct Named {
    std::vector<KeyPath> keys = {{},
                                 detail::SplitPath(u"Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                                 detail::SplitPath(u"System\\CurrentControlSet\\Control\\Session Manager"),
                                 detail::SplitPath(u"Software\\Missing\\Key")};
    std::vector<std::u16string> names = {u"", u"SymbolicLinkValue", u"MSKernel32", u"PendingFileRenameOperations"};
    std::vector<std::pair<KeyPath, std::u16string>> values;
};

// Adds each prefix of the key twice, as spelled and with its last name passed through FoldCase, to
// test case-insensitive matching.
void AddKey(Named& named, const KeyPath& key)
{
    for (std::size_t depth = 1; depth <= key.size() && named.keys.size() < MAX_KEYS; ++depth) {
        KeyPath part(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(depth));
        named.keys.push_back(part);
        part.back() = detail::FoldCase(part.back());
        named.keys.push_back(part);
    }
}

// Scans lines without either parser, so the names come from the text even where the parsers
// disagree; a value before any section gets the empty key, and an '@' line the empty name.
Named NamedIn(std::string_view text)
{
    Named named;
    KeyPath section;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        std::size_t at = line.find_first_not_of(" \t\r");
        if (at == std::string_view::npos)
            continue;
        std::u16string text16;
        if (line[at] == '[' && detail::UnescapeText(line, ++at, ']', text16)) {
            section = detail::SplitPath(text16);
            AddKey(named, section);
        } else if ((line[at] == '@' || (line[at] == '"' && detail::UnescapeText(line, ++at, '"', text16))) &&
                   named.values.size() < MAX_NAMES) {
            named.values.emplace_back(section, text16);
            if (named.names.size() < MAX_NAMES) {
                named.names.push_back(text16);
                named.names.push_back(detail::FoldCase(text16));
            }
        }
    }
    return named;
}

// Two nulls agree, because a == b; one null against a value differs.
bool SameValue(const Value* a, const Value* b)
{
    return a == b || (a && b && a->type == b->type && a->data == b->data);
}

// Checks both of lean's outputs, Text and the pieces from WriteText, against the reference text.
std::string CompareText(const detail::RegistryFile& lean, const reference::RegistryFile& model, const char* when)
{
    std::string written;
    lean.WriteText([&](std::string_view piece) {
        written += piece;
        return true;
    });
    if (lean.Text() != model.Text() || written != model.Text())
        return std::string("text ") + when;
    return {};
}

std::string CompareLookups(const detail::RegistryFile& lean, const reference::RegistryFile& model,
                           const std::vector<KeyPath>& keys, const std::vector<std::u16string>& names)
{
    for (const auto& key : keys) {
        if (lean.Exists(key) != model.Exists(key))
            return "Exists " + Show(key);
        if (lean.Resolve({}, key) != model.Resolve({}, key))
            return "Resolve " + Show(key);
        if (lean.ResolveForCreate(key) != model.ResolveForCreate(key))
            return "ResolveForCreate " + Show(key);
        // Also resolves the last name below the parent as the model resolved it, so the `from`
        // argument is compared too.
        if (!key.empty()) {
            KeyPath parent(key.begin(), key.end() - 1);
            auto from = model.Resolve({}, parent);
            if (from && lean.Resolve(*from, {key.back()}) != model.Resolve(*from, {key.back()}))
                return "Resolve below " + Show(parent);
        }
        for (const auto& name : names)
            if (!SameValue(lean.Find(key, name), model.Find(key, name)))
                return "Find " + Show(key) + detail::Utf16ToUtf8(name);
    }
    return {};
}

// Five values of different types: the multi-string holds a backslash and a quote to test escaping,
// and the one-byte TYPE_EXPAND_SZ has an odd length.
std::vector<Value> ValuesToSet()
{
    std::vector<BYTE> binary(100);
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<BYTE>(i * 37);
    return {{detail::TYPE_SZ, detail::ToBytes(std::u16string_view(u"about:blank\0", 12))},
            {detail::TYPE_DWORD, {1, 0, 0, 0}},
            {detail::TYPE_BINARY, binary},
            {detail::TYPE_MULTI_SZ, detail::ToBytes(std::u16string_view(u"a\0\\b\"\0\0", 7))},
            {detail::TYPE_EXPAND_SZ, {0x41}}};
}

}  // namespace

std::string DifferenceFromReference(std::string_view text)
{
    auto lean = detail::RegistryFile::Parse(std::string(text), ROOT);
    auto model = reference::RegistryFile::Parse(text, ROOT);
    if (lean.has_value() != model.has_value())
        return "parse";
    // When neither parses there is nothing more to compare.
    if (!model)
        return {};
    Named named = NamedIn(text);
    const std::vector<KeyPath>& keys = named.keys;
    const std::vector<std::u16string>& names = named.names;
    std::string difference = CompareText(*lean, *model, "as read");
    if (difference.empty())
        difference = CompareLookups(*lean, *model, keys, names);

    // Edits of the file's own values and of others spread over the keys and
    // names, each checked as it is made.
    std::vector<Value> values = ValuesToSet();
    // A step of 1 to 7, from the input size, varies which keys and names are picked: 20 bytes
    // gives step 7.
    std::size_t step = text.size() % 7 + 1;
    for (std::size_t i = 0; i < 12 && difference.empty(); ++i) {
        // Odd edits use a value the text names, if any; for i = 3, step 7 and four values this is
        // index 21 % 4 = 1.
        bool own = i % 2 == 1 && !named.values.empty();
        const KeyPath& key =
            own ? named.values[(i * step) % named.values.size()].first : keys[(i * step) % keys.size()];
        const std::u16string& name =
            own ? named.values[(i * step) % named.values.size()].second : names[(i * 5 + step) % names.size()];
        LONG leanStatus, modelStatus;
        // Edits 2, 5, 8 and 11 delete; the rest set, and create a missing key only at 0 and 4, as
        // 8 deletes.
        if (i % 3 == 2) {
            leanStatus = lean->Delete(key, name);
            modelStatus = model->Delete(key, name);
        } else {
            const Value& value = values[i % values.size()];
            bool create = i % 4 == 0;
            // Both get the same time, so any section they add is stamped alike.
            leanStatus = lean->Set(key, name, value, create, 1700000000);
            modelStatus = model->Set(key, name, value, create, 1700000000);
        }
        // The status is compared first, then the found value, then the text; the loop stops at the
        // first difference.
        if (leanStatus != modelStatus)
            difference = "status of an edit of " + Show(key) + detail::Utf16ToUtf8(name);
        else if (!SameValue(lean->Find(key, name), model->Find(key, name)))
            difference = "Find after an edit of " + Show(key) + detail::Utf16ToUtf8(name);
        else
            difference = CompareText(*lean, *model, "after an edit");
    }
    if (difference.empty())
        difference = CompareLookups(*lean, *model, keys, names);
    return difference;
}
