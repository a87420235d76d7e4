/*
 * Keeps every live font, brush and bitmap in one mutex-guarded set of pointers, so a handle is
 * just a GdiObject pointer and Lookup accepts it only while it is in the set. DeleteObject
 * unregisters an object before freeing it, so a deleted handle looks up as null from then on.
 * Stock objects are built on first request, registered once and flagged so that DeleteObject
 * leaves them alive. Bitmaps hold a cairo surface of premultiplied pixels, and ClassicColor
 * supplies the fixed grey palette used for borders.
 */
#include "platform/gdi32/gdi_object.h"

#include <mutex>
#include <unordered_set>

#include "platform/base/call_boundary.h"

namespace win::gdi {
namespace {

std::mutex g_objectsLock;
// A function-local static, built on first use; every access goes through g_objectsLock.
std::unordered_set<GdiObject*>& Objects()
{
    static std::unordered_set<GdiObject*> objects;
    return objects;
}

// Builds the stock object for index, or returns null for indices that name none. The
// value-initialised GdiObject starts with a zeroed face name, so copying at most LF_FACESIZE - 1
// characters leaves it terminated.
GdiObject* MakeStock(int index)
{
    auto* object = new GdiObject{};
    object->stock = true;
    switch (index) {
    case WHITE_BRUSH:
        object->kind = ObjectKind::Brush;
        object->color = RGB(255, 255, 255);
        break;
    case LTGRAY_BRUSH:
        object->kind = ObjectKind::Brush;
        object->color = RGB(192, 192, 192);
        break;
    case GRAY_BRUSH:
        object->kind = ObjectKind::Brush;
        object->color = RGB(128, 128, 128);
        break;
    case DKGRAY_BRUSH:
        object->kind = ObjectKind::Brush;
        object->color = RGB(64, 64, 64);
        break;
    case BLACK_BRUSH:
        object->kind = ObjectKind::Brush;
        object->color = RGB(0, 0, 0);
        break;
    case NULL_BRUSH:
        object->kind = ObjectKind::Brush;
        object->hollow = true;
        break;
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        object->kind = ObjectKind::Font;
        // A negative height is a character height in pixels, as DescribeFont reads it. At 96 dpi,
        // 8 points is (8*96+36)/72 = 11 pixels, so the height is -11.
        object->font.lfHeight = -PointsToPixels(8);
        // The system font is the bold one; otherwise the three stock fonts are identical.
        object->font.lfWeight = index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
        object->font.lfCharSet = DEFAULT_CHARSET;
        std::string_view("MS Shell Dlg").copy(object->font.lfFaceName, LF_FACESIZE - 1);
        break;
    default:
        delete object;
        return nullptr;
    }
    return object;
}

}  // namespace

GdiObject* Lookup(HGDIOBJ handle)
{
    std::lock_guard lock(g_objectsLock);
    auto* object = static_cast<GdiObject*>(handle);
    return Objects().contains(object) ? object : nullptr;
}

HGDIOBJ Register(GdiObject* object)
{
    std::lock_guard lock(g_objectsLock);
    Objects().insert(object);
    return object;
}

HBITMAP CreateBitmapFromPixels(int width, int height, const std::uint32_t* pixels)
{
    // cairo's ARGB32 stores each pixel as a native 32-bit word with colour premultiplied by alpha.
    // Rows are stride bytes apart, which may be more than width*4.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = pixels[y * width + x];
            std::uint32_t a = p >> 24;
            // Premultiplies each channel. In 0x80FF0000, a = 128, so red becomes 255*128/255 = 128
            // and the pixel is stored as 0x80800000. Opaque pixels pass through unchanged.
            auto scale = [a](std::uint32_t c) { return c * a / 255; };
            row[x] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
        }
    }
    // The flush before writing and mark_dirty after tell cairo that its pixel data was changed
    // directly.
    cairo_surface_mark_dirty(surface);
    auto* object = new GdiObject{ObjectKind::Bitmap};
    object->surface = surface;
    return static_cast<HBITMAP>(Register(object));
}

void Unregister(GdiObject* object)
{
    std::lock_guard lock(g_objectsLock);
    Objects().erase(object);
}

cairo_surface_t* BitmapSurface(HBITMAP bitmap)
{
    GdiObject* object = Lookup(bitmap);
    return object && object->kind == ObjectKind::Bitmap ? object->surface : nullptr;
}

void SetSourceColor(cairo_t* cr, COLORREF color)
{
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

void FillBox(cairo_t* cr, int x, int y, int width, int height, COLORREF color)
{
    if (width <= 0 || height <= 0)
        return;
    SetSourceColor(cr, color);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
}

namespace {

// The classic scheme's colours, by system colour index.
struct ClassicEntry {
    int index;
    COLORREF color;
};
const ClassicEntry CLASSIC_COLORS[] = {
    {1, RGB(58, 110, 165)},    // desktop
    {2, RGB(10, 36, 106)},     // active caption
    {3, RGB(128, 128, 128)},   // inactive caption
    {5, RGB(255, 255, 255)},   // window
    {6, RGB(0, 0, 0)},         // window frame
    {8, RGB(0, 0, 0)},         // window text
    {9, RGB(255, 255, 255)},   // caption text
    {13, RGB(10, 36, 106)},    // highlight
    {14, RGB(255, 255, 255)},  // highlight text
    {15, RGB(212, 208, 200)},  // button face
    {16, RGB(128, 128, 128)},  // button shadow
    {17, RGB(128, 128, 128)},  // grey text
    {18, RGB(0, 0, 0)},        // button text
    {19, RGB(212, 208, 200)},  // inactive caption text
    {20, RGB(255, 255, 255)},  // button highlight
    {21, RGB(64, 64, 64)},     // dark shadow
    {22, RGB(212, 208, 200)},  // light
    {23, RGB(0, 0, 0)},        // tooltip text
    {24, RGB(255, 255, 225)},  // tooltip background
    {27, RGB(166, 202, 240)},  // active caption gradient
    {28, RGB(192, 192, 192)},  // inactive caption gradient
};

}  // namespace

COLORREF ClassicColor(int index)
{
    for (const ClassicEntry& entry : CLASSIC_COLORS)
        if (entry.index == index)
            return entry.color;
    // Indices not in the table get the button-face grey.
    return RGB(212, 208, 200);
}

}  // namespace win::gdi

namespace win {

HGDIOBJ GetStockObject(int index)
{
    static std::mutex lock;
    // One slot per index from 0 to DEFAULT_GUI_FONT. Indices that MakeStock rejects stay null and
    // are tried again on each call.
    static gdi::GdiObject* stock[DEFAULT_GUI_FONT + 1] = {};
    if (index < 0 || index > DEFAULT_GUI_FONT)
        return nullptr;
    // Creation runs under the lock, so two threads asking at once get the same object.
    std::lock_guard guard(lock);
    if (!stock[index]) {
        stock[index] = gdi::MakeStock(index);
        if (stock[index])
            gdi::Register(stock[index]);
    }
    return stock[index];
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return CallBoundary(HBRUSH(nullptr), [&]() -> HBRUSH {
        auto* object = new gdi::GdiObject{gdi::ObjectKind::Brush};
        object->color = color;
        return static_cast<HBRUSH>(gdi::Register(object));
    });
}

BOOL DeleteObject(HGDIOBJ handle)
{
    gdi::GdiObject* object = gdi::Lookup(handle);
    if (!object)
        return FALSE;
    // Stock objects report success but stay registered, because new device contexts select them by
    // default.
    if (object->stock)
        return TRUE;
    gdi::Unregister(object);
    if (object->surface)
        cairo_surface_destroy(object->surface);
    delete object;
    return TRUE;
}

int GetObjectA(HGDIOBJ handle, int size, void* out)
{
    gdi::GdiObject* object = gdi::Lookup(handle);
    if (!object || object->kind != gdi::ObjectKind::Font)
        return 0;
    // A null out asks only for the size. A buffer smaller than LOGFONTA fails with 0 and nothing
    // is copied.
    if (!out)
        return int(sizeof(LOGFONTA));
    if (size < int(sizeof(LOGFONTA)))
        return 0;
    *static_cast<LOGFONTA*>(out) = object->font;
    return int(sizeof(LOGFONTA));
}

HFONT CreateFontIndirectA(const LOGFONTA* lf)
{
    return CallBoundary(HFONT(nullptr), [&]() -> HFONT {
        if (!lf)
            return nullptr;
        auto* object = new gdi::GdiObject{gdi::ObjectKind::Font};
        object->font = *lf;
        // Keeps the face name terminated even when the caller filled all LF_FACESIZE bytes.
        object->font.lfFaceName[LF_FACESIZE - 1] = '\0';
        return static_cast<HFONT>(gdi::Register(object));
    });
}

}  // namespace win
