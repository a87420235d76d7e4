// The fixed pieces of Wine's registry file text, shared by the parser, the
// writer and the editor of RegistryFile.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "platform/machine/registry/registry_file.h"

namespace win::registry::detail {

constexpr std::string_view SIGNATURE = "WINE REGISTRY Version 2";
constexpr std::string_view ROOT_COMMENT = ";; All keys relative to ";
constexpr std::u16string_view REGISTRY_PREFIX = u"\\Registry";

// The line without its line end ("\n" or "\r\n").
inline std::string_view Content(std::string_view raw)
{
    if (!raw.empty() && raw.back() == '\n')
        raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    return raw;
}

// The section line "[Path\\To\\Key] <seconds>" and the "#time=" line below it,
// each with its line end.
std::string FormatSectionHeader(const KeyPath& key, std::time_t now);
std::string FormatTimeLine(std::time_t now);

}  // namespace win::registry::detail
