/*
 * Converts between Linux file names and the Windows names that show them. A byte that a Windows
 * name cannot hold becomes a three-byte private-use character, and LinuxNameFromWindows turns
 * those back. Each name produced by WindowsNameFromLinux decodes to the name it came from.
 * ControlsEscaped uses the same encoding for text that is shown to a person.
 */
#include "platform/kernel32/name_escape.h"

#include <cstdint>

namespace win::paths {

namespace {

// U+F000 + byte in UTF-8 is EF, 80 + (byte >> 6), 80 + (byte & 3F).
constexpr unsigned char ESCAPE_LEAD = 0xEF;

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// True when the bytes at text[i] spell a character of U+F000..U+F0FF.
bool IsEscapeSequenceAt(std::string_view text, std::size_t i)
{
    // The second byte must be 0x80..0x83, because only the top two bits of the escaped byte go
    // there. Example: '?' (0x3F) is EF 80 BF.
    return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == ESCAPE_LEAD &&
           (static_cast<unsigned char>(text[i + 1]) & 0xFC) == 0x80 &&
           IsContinuation(static_cast<unsigned char>(text[i + 2]));
}

bool CannotStandInWindowsName(unsigned char c)
{
    switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return c < 0x20;
    }
}

// True when the bytes at text[i] spell a C1 control character, U+0080..U+009F.
bool IsC1ControlAt(std::string_view text, std::size_t i)
{
    // Bytes C2 80..C2 9F are the UTF-8 form of U+0080..U+009F.
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC2 &&
           (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
}

void AppendEscaped(std::string& out, unsigned char byte)
{
    out += static_cast<char>(ESCAPE_LEAD);
    out += static_cast<char>(0x80 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
}

}  // namespace

std::string WindowsNameFromLinux(std::string_view linuxName)
{
    std::string out;
    out.reserve(linuxName.size());
    for (std::size_t i = 0; i < linuxName.size(); ++i) {
        auto c = static_cast<unsigned char>(linuxName[i]);
        // Checked first so that a private-use character already in the name has each of its three
        // bytes escaped, nine bytes in all. Decoding then gives those three bytes back rather than
        // a single byte.
        if (IsEscapeSequenceAt(linuxName, i)) {
            for (std::size_t k = 0; k < 3; ++k)
                AppendEscaped(out, static_cast<unsigned char>(linuxName[i + k]));
            i += 2;
        } else if (IsC1ControlAt(linuxName, i)) {
            AppendEscaped(out, c);
            AppendEscaped(out, static_cast<unsigned char>(linuxName[++i]));
        } else if (CannotStandInWindowsName(c)) {
            AppendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ControlsEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (IsC1ControlAt(text, i)) {
            AppendEscaped(out, c);
            AppendEscaped(out, static_cast<unsigned char>(text[++i]));
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscaped(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> LinuxNameFromWindows(std::string_view windowsName)
{
    std::string out;
    out.reserve(windowsName.size());
    for (std::size_t i = 0; i < windowsName.size(); ++i) {
        if (IsEscapeSequenceAt(windowsName, i)) {
            // Example: EF 80 BF gives high 0 and low 0x3F, so the byte 0x3F, '?'.
            auto high = static_cast<unsigned char>(windowsName[i + 1]) & 0x03;
            auto low = static_cast<unsigned char>(windowsName[i + 2]) & 0x3F;
            out += static_cast<char>((high << 6) | low);
            i += 2;
        } else {
            out += windowsName[i];
        }
    }
    // Escapes can produce '/' or NUL, so the check runs on the decoded result.
    if (out.empty() || out == "." || out == ".." || out.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return std::nullopt;
    return out;
}

}  // namespace win::paths
