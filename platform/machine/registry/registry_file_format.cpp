// Writing values, section headers and the whole file as Wine writes them.
#include "platform/machine/registry/registry_file.h"

#include <cstdio>

#include "platform/machine/registry/registry_file_syntax.h"
#include "platform/machine/registry/registry_text.h"

namespace win::registry::detail {

namespace {

// Seconds between 1601-01-01 (FILETIME) and 1970-01-01 (time_t).
constexpr unsigned long long EPOCH_DIFFERENCE = 11644473600ULL;

unsigned long long Seconds(std::time_t now)
{
    // A time before 1970 is written as 0 instead of wrapping to a huge unsigned count.
    return now < 0 ? 0 : static_cast<unsigned long long>(now);
}

}  // namespace

std::string FormatData(const Value& value, std::size_t column)
{
    char buffer[32];
    const auto& data = value.data;
    // Data is written as text only when it is whole UTF-16 units ending in a zero unit; any other
    // string data falls through to hex. TYPE_SZ has no prefix, and TYPE_EXPAND_SZ gets "str(2):".
    if (IsStringType(value.type) && data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 1] == 0 &&
        data[data.size() - 2] == 0) {
        std::string out;
        if (value.type != TYPE_SZ) {
            std::snprintf(buffer, sizeof buffer, "str(%x):", static_cast<unsigned>(value.type));
            out = buffer;
        }
        return out + '"' + EscapeText(ToUnits(data), "\"") + '"';
    }
    if (value.type == TYPE_DWORD && data.size() == 4) {
        // Assembles the bytes little-endian; data[3] is made unsigned before the 24-bit shift. The
        // bytes 01 00 00 80 give "dword:80000001".
        unsigned dword = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<unsigned>(data[3]) << 24);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", dword);
        return buffer;
    }
    std::string out;
    if (value.type == TYPE_BINARY) {
        out = "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", static_cast<unsigned>(value.type));
        out = buffer;
    }
    // count is the output column. Each byte adds 2 and each comma 1. Past 76, a backslash, a
    // newline and a two-space indent follow, and count restarts at 2. The last byte is never
    // followed by a break.
    std::size_t count = column + out.size();
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", data[i]);
        out += buffer;
        count += 2;
        if (i + 1 < data.size()) {
            out += ',';
            if (++count > 76) {
                out += "\\\n  ";
                count = 2;
            }
        }
    }
    return out;
}

std::string FormatSectionHeader(const KeyPath& key, std::time_t now)
{
    std::string header = "[";
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (i)
            header += "\\\\";
        header += EscapeText(key[i], "[]");
    }
    char stamp[32];
    // The header's stamp is in seconds since 1970.
    std::snprintf(stamp, sizeof stamp, "] %llu\n", Seconds(now));
    return header + stamp;
}

std::string FormatTimeLine(std::time_t now)
{
    // FILETIME counts 100 ns ticks since 1601. The high half is written unpadded and the low half
    // as 8 digits, so now = 0 gives "#time=19db1ded53e8000".
    unsigned long long filetime = (Seconds(now) + EPOCH_DIFFERENCE) * 10000000ULL;
    char line[32];
    std::snprintf(line, sizeof line, "#time=%x%08x\n", static_cast<unsigned>(filetime >> 32),
                  static_cast<unsigned>(filetime));
    return line;
}

std::string RegistryFile::Text() const
{
    // Sizes are summed first so the text is reserved once.
    std::size_t size = 0;
    for (const auto& line : m_lines)
        size += Raw(line).size();
    std::string text;
    text.reserve(size);
    for (const auto& line : m_lines)
        text += Raw(line);
    return text;
}

bool RegistryFile::WriteText(const std::function<bool(std::string_view)>& write) const
{
    for (const auto& line : m_lines)
        if (!write(Raw(line)))
            return false;
    return true;
}

}  // namespace win::registry::detail
