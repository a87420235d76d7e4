// A module's resources: dialog templates, icon groups, bitmaps, strings and
// version data, registered once per module and read by the Load* calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/user32/dialog_template.h"

namespace win {

struct IconImage {
    int width = 0;
    int height = 0;
    int colors = 0;                     // 16 or 256: the colour depth it was drawn for
    std::vector<std::uint32_t> pixels;  // width * height, 0xAARRGGBB, rows top down
};

struct BitmapResource {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> palette;  // 256 entries, 0x00RRGGBB
    std::vector<std::uint8_t> indexes;   // width * height, rows top down
};

struct VersionResource {
    WORD fileVersion[4] = {};
    WORD productVersion[4] = {};
    DWORD fileFlagsMask = 0;
    DWORD fileFlags = 0;
    DWORD fileOs = 0;
    DWORD fileType = 0;
    DWORD fileSubtype = 0;
    DWORD fileDateMs = 0;
    DWORD fileDateLs = 0;
    std::string stringBlock;  // "040904B0"
    std::vector<std::pair<std::string, std::string>> strings;
    WORD language = 0;
    WORD codePage = 0;
};

struct ResourceSet {
    std::map<int, DialogTemplate> dialogs;
    std::map<int, std::vector<IconImage>> iconGroups;
    std::map<int, BitmapResource> bitmaps;
    std::map<UINT, std::string> strings;
    VersionResource version;
};

// Makes resources the resource set of module (replacing any earlier one).
void RegisterModuleResources(HINSTANCE module, ResourceSet resources);

// The resource set of module, null when it has none.
const ResourceSet* FindModuleResources(HINSTANCE module);

// The dialog template with id in module's resources, null when missing.
LPCDLGTEMPLATEA FindDialogTemplate(HINSTANCE module, int id);

}  // namespace win
