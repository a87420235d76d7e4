/*
 * Converts quarantine records to and from manifest lines. ManifestLine writes every field of a
 * record as one JSON object. ParseManifestLine reads a flat object back and requires every field
 * but state, which defaults to moved. A line that lacks any other field, or has a number that does
 * not parse whole, is no record.
 */
#include "ui/quarantine_manifest.h"

#include <charconv>
#include <map>

#include "ui/json_line.h"

namespace {

template <typename Number>
bool ParseNumber(const std::map<std::string, std::string>& object, const char* name, Number& value)
{
    auto found = object.find(name);
    if (found == object.end())
        return false;
    const std::string& text = found->second;
    // The whole text must be a number in range of the field's type. "12x", "-1" for an unsigned
    // field, or a size beyond long long all fail.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseString(const std::map<std::string, std::string>& object, const char* name, std::string& value)
{
    auto found = object.find(name);
    if (found == object.end())
        return false;
    value = found->second;
    return true;
}

}  // namespace

bool IsEntryName(std::string_view name)
{
    // Example: a3f09c1d22b7e845 passes, while upper-case digits, 15 digits or "../x" fail.
    return name.size() == 16 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string ManifestLine(const QuarantineRecord& record)
{
    // The keys here must match those that ParseManifestLine reads back.
    nlohmann::json line = {{"name", record.name},           {"path", record.path},  {"shown_path", record.shownPath},
                           {"detection", record.detection}, {"size", record.size},  {"sha256", record.sha256},
                           {"mode", record.mode},           {"uid", record.uid},    {"gid", record.gid},
                           {"time", record.time},           {"state", record.state}};
    return JsonLine(line) + "\n";
}

std::optional<QuarantineRecord> ParseManifestLine(std::string_view line)
{
    std::optional<std::map<std::string, std::string>> object = ParseFlatJsonObject(line);
    QuarantineRecord record;
    if (!object || !ParseString(*object, "name", record.name) || !ParseString(*object, "path", record.path) ||
        !ParseString(*object, "shown_path", record.shownPath) || !ParseString(*object, "detection", record.detection) ||
        !ParseNumber(*object, "size", record.size) || !ParseString(*object, "sha256", record.sha256) ||
        !ParseNumber(*object, "mode", record.mode) || !ParseNumber(*object, "uid", record.uid) ||
        !ParseNumber(*object, "gid", record.gid) || !ParseString(*object, "time", record.time))
        return std::nullopt;
    // A missing state is read as moved, the same as the struct's default.
    if (!ParseString(*object, "state", record.state))
        record.state = STATE_MOVED;
    return record;
}
