/*
 * Builds the program's resource set in memory, keyed by resource ID: two dialog templates, the
 * main icon group, a logo bitmap, the About string and a version resource.
 */
#include "ui/program_resources.h"

#include <algorithm>

#include "ui/artwork.h"
#include "ui/dialog_templates.h"
#include "ui/maker.h"
#include "ui/resource.h"

using namespace win;

namespace {

VersionResource ProgramVersion()
{
    VersionResource version;
    const WORD number[4] = {1, 0, 0, 1};
    std::copy(number, number + 4, version.fileVersion);
    std::copy(number, number + 4, version.productVersion);
    version.fileFlagsMask = 0x3F;
    version.fileFlags = 0;
    version.fileOs = 4;    // VOS__WINDOWS32
    version.fileType = 1;  // VFT_APP
    version.fileSubtype = 0;
    // The string table key is the language followed by the code page in hex: 0409, then 1200
    // written as 04B0. It must change whenever language or codePage below changes.
    version.stringBlock = "040904B0";
    version.strings = {
        {"CompanyName", ""},
        {"FileDescription", "Orvane MFC Application"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "Orvane"},
        {"LegalCopyright", MAKER_COPYRIGHT},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "Orvane.EXE"},
        {"ProductName", "Orvane Application"},
        {"ProductVersion", "1, 0, 0, 1"},
    };
    version.language = 0x0409;
    version.codePage = 1200;
    return version;
}

}  // namespace

ResourceSet ProgramResources()
{
    ResourceSet resources;
    resources.dialogs[IDD_ABOUTBOX] = AboutDialogTemplate();
    resources.dialogs[IDD_SCANNER_DIALOG] = ScannerDialogTemplate();
    resources.iconGroups[IDR_MAINFRAME] = ApplicationIconImages();
    resources.bitmaps[IDB_TREVASCO_LOGO] = TrevascoLogoBitmap();
    resources.strings[IDS_ABOUTBOX] = "&About Orvane...";
    resources.version = ProgramVersion();
    return resources;
}
