// The program's resources as the program loads them: icon 128, the string
// of the About entry and the version data.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/framework.h"
#include "platform/user32/winuser.h"
#include "ui/program_resources.h"

using namespace win;

namespace {

class ResourcesTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests and registers the program's resources under the module
    // handle the framework returns, the handle the lookups below use.
    static void SetUpTestSuite() { RegisterModuleResources(AfxGetResourceHandle(), ProgramResources()); }
    // Expects the registration made in SetUpTestSuite; the result of FindModuleResources is used
    // as found.
    const ResourceSet& Resources() { return *FindModuleResources(AfxGetResourceHandle()); }
};

TEST_F(ResourcesTest, IconHasItsFourImagesAndLoadsFromTheProgramModule)
{
    struct Image {
        int width;
        int height;
        int colors;
        bool operator==(const Image&) const = default;
    };
    std::vector<Image> images;
    // at(128) throws when there is no group 128, which fails the test.
    for (const IconImage& image : Resources().iconGroups.at(128)) {
        images.push_back({image.width, image.height, image.colors});
        // One pixel entry per image point; for example, a 32 by 32 image holds 1024.
        EXPECT_EQ(image.pixels.size(), size_t(image.width * image.height));
    }
    // The images are compared in the order the group stores them, not sorted by size.
    EXPECT_EQ(images, (std::vector<Image>{{32, 32, 16}, {32, 32, 256}, {48, 48, 256}, {16, 16, 16}}));
    // iconGroups is keyed by number, so its first key is the lowest group number.
    EXPECT_EQ(Resources().iconGroups.begin()->first, 128) << "the lowest-numbered icon group";

    HICON icon = LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(128));
    EXPECT_NE(icon, nullptr) << "the program's module is not the system's";
    // Releases the handle that LoadIconA returned.
    DestroyIcon(icon);
}

TEST_F(ResourcesTest, AboutEntryText)
{
    CString text;
    // LoadString returns false when string 101 cannot be found, which the ASSERT turns into a
    // stop.
    ASSERT_TRUE(text.LoadString(101));
    EXPECT_EQ(std::string(text), "&About Orvane...");
}

TEST_F(ResourcesTest, VersionData)
{
    const VersionResource& version = Resources().version;
    EXPECT_EQ(std::vector<WORD>(version.fileVersion, version.fileVersion + 4), (std::vector<WORD>{1, 0, 0, 1}));
    EXPECT_EQ(std::vector<WORD>(version.productVersion, version.productVersion + 4), (std::vector<WORD>{1, 0, 0, 1}));
    EXPECT_EQ(version.fileFlagsMask, 0x3Fu);
    EXPECT_EQ(version.fileFlags, 0u);
    EXPECT_EQ(version.fileOs, 4u);
    EXPECT_EQ(version.fileType, 1u);
    EXPECT_EQ(version.fileSubtype, 0u);
    EXPECT_EQ(version.fileDateMs, 0u);
    EXPECT_EQ(version.fileDateLs, 0u);
    EXPECT_EQ(version.stringBlock, "040904B0");
    EXPECT_EQ(version.language, 0x0409);
    EXPECT_EQ(version.codePage, 1200);

    std::vector<std::pair<std::string, std::string>> strings = version.strings;
    // Exactly nine strings, compared below in this order.
    ASSERT_EQ(strings.size(), 9u);
    EXPECT_FALSE(strings[4].second.empty()) << "the maker's copyright line";
    strings[4].second = "(copyright)";
    EXPECT_EQ(strings, (std::vector<std::pair<std::string, std::string>>{
                           {"CompanyName", ""},
                           {"FileDescription", "Orvane MFC Application"},
                           {"FileVersion", "1, 0, 0, 1"},
                           {"InternalName", "Orvane"},
                           {"LegalCopyright", "(copyright)"},
                           {"LegalTrademarks", ""},
                           {"OriginalFilename", "Orvane.EXE"},
                           {"ProductName", "Orvane Application"},
                           {"ProductVersion", "1, 0, 0, 1"},
                       }));
}

}  // namespace
