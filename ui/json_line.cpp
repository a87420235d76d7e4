#include "ui/json_line.h"

#include <cstdio>
#include <utility>

#include "platform/base/utf8.h"

namespace {

constexpr unsigned SURROGATE_ESCAPE = 0xDC00;

void AppendUnicodeEscape(std::string& out, unsigned code)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", code);
    out += escape;
}

}  // namespace

std::string JsonString(std::string_view bytes)
{
    std::string out = "\"";
    while (!bytes.empty()) {
        auto byte = static_cast<unsigned char>(bytes[0]);
        std::size_t length = win::Utf8CharLength(bytes);  // 0 for a byte that starts no character
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendUnicodeEscape(out, byte);
        } else if (length != 0) {
            out.append(bytes.substr(0, length));
        } else {
            AppendUnicodeEscape(out, SURROGATE_ESCAPE + byte);
        }
        bytes.remove_prefix(length != 0 ? length : 1);
    }
    return out + "\"";
}

std::string JsonLine(const nlohmann::json& value)
{
    if (value.is_string())
        return JsonString(value.get_ref<const std::string&>());
    if (!value.is_structured())
        return value.dump();
    std::string out = value.is_object() ? "{" : "[";
    bool bFirst = true;
    for (const auto& item : value.items()) {
        if (!std::exchange(bFirst, false))
            out += ",";
        if (value.is_object())
            out += JsonString(item.key()) + ":";
        out += JsonLine(item.value());
    }
    return out + (value.is_object() ? "}" : "]");
}
