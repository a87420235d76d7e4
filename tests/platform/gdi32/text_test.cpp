// Text that is not valid UTF-8, measured and drawn through pango.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/utf8.h"
#include "platform/gdi32/gdi_object.h"

using namespace win;

namespace {

// UTF-8 form of U+FFFD, the character each invalid byte is shown as.
const std::string REPLACEMENT = "\xEF\xBF\xBD";

// One replacement per byte that starts no valid character. The cut-off sequence before z gives two
// replacements, one per byte. Overlong forms, a surrogate and a value past U+10FFFF are replaced
// byte by byte, four bytes giving four, and NUL is replaced too.
TEST(ValidUtf8, ShowsEachByteThatStartsNoCharacterAsTheReplacementCharacter)
{
    const std::string r = REPLACEMENT;
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"ASCII", "C:\\a&b.txt", "C:\\a&b.txt"},
        {"two, three and four byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"Latin-1 letter", "caf\xE9.txt", "caf" + r + ".txt"},
        {"stray continuation byte", "a\x80z", "a" + r + "z"},
        {"cut-off sequence before ASCII", "\xE2\x82z", r + r + "z"},
        {"cut-off sequence at the end", "z\xF0\x9F\x98", "z" + r + r + r},
        {"overlong slash", "\xC0\xAF", r + r},
        {"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"bytes that never start a character", "\xFE\xFF", r + r},
        {"NUL", std::string("a\0b", 3), "a" + r + "b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidUtf8(c.text), c.shown) << c.name;
}

// Draws text on a white surface of its own with DrawTextA; the pixels, and
// what was printed on standard error meanwhile.
struct Drawn {
    std::vector<unsigned char> pixels;
    std::string errors;
};

// Standard error is captured across both DrawTextA and GetTextExtentPoint32A, so warnings from
// measuring count as well. The rectangle leaves a two-pixel margin inside the 200 by 30 surface.
Drawn Draw(const std::string& text, UINT format)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 30);
    cairo_t* cr = cairo_create(surface);
    gdi::FillBox(cr, 0, 0, 200, 30, RGB(255, 255, 255));
    HDC dc = gdi::CreateCairoDC(cr);
    RECT rect{2, 2, 198, 28};
    testing::internal::CaptureStderr();
    DrawTextA(dc, text.data(), int(text.size()), &rect, format);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), int(text.size()), &size);
    Drawn drawn;
    drawn.errors = testing::internal::GetCapturedStderr();
    gdi::DeleteDC(dc);
    // The surface is flushed before its bytes are read, as cairo requires for direct access.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // The copy covers stride times height, so any padding at row ends is part of the comparison.
    drawn.pixels.assign(data, data + cairo_image_surface_get_stride(surface) * 30);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return drawn;
}

TEST(DrawText, DrawsInvalidBytesAsTheReplacementCharacterSilently)
{
    const std::string r = REPLACEMENT;
    // The last case uses format 0, so the ampersand is a prefix and the invalid byte after it is
    // the mnemonic; the others pass DT_NOPREFIX.
    struct Case {
        const char* name;
        std::string text;
        std::string asShown;
        UINT format;
    } cases[] = {
        {"Latin-1 path", "C:\\caf\xE9\\x.txt", "C:\\caf" + r + "\\x.txt", DT_NOPREFIX},
        {"cut-off sequence", "a\xE2\x82z", "a" + r + r + "z", DT_NOPREFIX},
        {"invalid byte as the mnemonic", "&\xE9t\xE9", "&" + r + "t" + r, 0},
    };
    // Each invalid text must draw exactly like the text with replacements already in place and
    // print nothing. It must also differ from an empty drawing, so a blank result cannot pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn invalid = Draw(c.text, c.format);
        Drawn valid = Draw(c.asShown, c.format);
        EXPECT_EQ(invalid.errors, "");
        EXPECT_TRUE(invalid.pixels == valid.pixels) << "drawn as the text with U+FFFD in place";
        EXPECT_NE(invalid.pixels, Draw("", c.format).pixels) << "something is drawn";
    }
}

}  // namespace
