// Module resources, and the icons, cursors, strings and bitmaps loaded from them.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/base/call_boundary.h"
#include "platform/display/display.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"
#include "platform/user32/resources.h"

namespace win::user {

// One object type backs both icons and cursors. Icons carry images, while the cursors made by
// LoadCursorA carry no images, only a shape.
struct IconObject {
    std::vector<IconImage> images;
    display::CursorShape cursor = display::CursorShape::Arrow;
};

namespace {

// Guards both the module registry and the set of live icon objects.
std::mutex g_resourcesLock;
std::unordered_map<HINSTANCE, ResourceSet>& Modules()
{
    static std::unordered_map<HINSTANCE, ResourceSet> modules;
    return modules;
}
// A handle is the object's address, and membership in this set is what makes a handle valid.
std::set<IconObject*>& Icons()
{
    static std::set<IconObject*> icons;
    return icons;
}
HCURSOR g_cursor = nullptr;

// Gives null for null, unknown or destroyed handles. The lock is released before the caller uses
// the object.
IconObject* IconFrom(HICON icon)
{
    std::lock_guard lock(g_resourcesLock);
    auto* object = reinterpret_cast<IconObject*>(icon);
    return Icons().contains(object) ? object : nullptr;
}

// The new object stays alive until DestroyIcon removes it from the set and deletes it.
HICON NewIcon(IconObject object)
{
    auto* icon = new IconObject(std::move(object));
    std::lock_guard lock(g_resourcesLock);
    Icons().insert(icon);
    return reinterpret_cast<HICON>(icon);
}

// The stock icons of the system: plain drawn glyphs on transparent ground.
IconObject SystemIcon(UINT_PTR id)
{
    // A 32 by 32 image whose pixels start fully transparent (0).
    IconImage image{32, 32, 256, std::vector<std::uint32_t>(32 * 32, 0)};
    std::uint32_t fill = id == 32515 ? 0xFFFFD800 : id == 32513 ? 0xFFD00000 : 0xFF2050D0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int dx = x - 16, dy = y - 16;
            // For id 32515 the shape is a triangle spanning rows 3 to 29 that widens about one
            // pixel per row. Other ids get a disk of radius 14 around 16,16; for example, x 30, y
            // 16 gives 14 * 14 = 196, which is still inside.
            bool inside =
                id == 32515 ? (y >= 3 && y <= 29 && std::abs(dx) * 2 <= (y - 3) + 1) : dx * dx + dy * dy <= 196;
            if (inside)
                image.pixels[y * 32 + x] = fill;
        }
    // A mark in the middle: "!" for warnings, "i" otherwise.
    std::uint32_t mark = id == 32515 ? 0xFF000000 : 0xFFFFFFFF;
    // The mark is two columns wide (15 and 16). For 32515 it covers rows 10 to 20 and 23 to 24;
    // other ids cover rows 14 to 20 and 23 to 24, plus the row-10 dot set below.
    for (int y = 9; y < 25; ++y)
        for (int x = 15; x < 17; ++x)
            if (y < 21 ? (id == 32515 ? y >= 10 : y >= 14) : y >= 23)
                image.pixels[y * 32 + x] = mark;
    if (id != 32515)
        image.pixels[10 * 32 + 15] = image.pixels[10 * 32 + 16] = mark;
    return IconObject{{image}};
}

// Starts from the first image and takes a later one only if its width is strictly closer to size,
// or equal in width with more colours. For example, with widths 16 and 32 and size 24, both differ
// by 8, so 16 stays. No images gives null.
const IconImage* BestImage(const IconObject& icon, int size)
{
    const IconImage* best = nullptr;
    for (const IconImage& image : icon.images) {
        if (!best)
            best = &image;
        bool closer = std::abs(image.width - size) < std::abs(best->width - size);
        bool richer = image.width == best->width && image.colors > best->colors;
        if (closer || richer)
            best = &image;
    }
    return best;
}

}  // namespace

std::vector<display::IconPicture> IconPictures(HICON icon)
{
    std::vector<display::IconPicture> pictures;
    if (IconObject* object = IconFrom(icon))
        for (const IconImage& image : object->images)
            if (image.pixels.size() == size_t(image.width) * image.height)
                pictures.push_back(display::IconPicture{image.width, image.height, image.pixels});
    return pictures;
}

bool DrawIconAt(cairo_t* cr, HICON icon, int x, int y, int size)
{
    IconObject* object = IconFrom(icon);
    if (!object || !cr)
        return false;
    const IconImage* image = BestImage(*object, size);
    if (!image)
        return false;
    // The chosen image is scaled to a size-by-size square through a temporary bitmap, which is
    // deleted afterwards.
    HBITMAP bitmap = gdi::CreateBitmapFromPixels(image->width, image->height, image->pixels.data());
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, double(size) / image->width, double(size) / image->height);
    cairo_set_source_surface(cr, gdi::BitmapSurface(bitmap), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    DeleteObject(bitmap);
    return true;
}

}  // namespace win::user

namespace win {

using namespace user;

void RegisterModuleResources(HINSTANCE module, ResourceSet resources)
{
    std::lock_guard lock(g_resourcesLock);
    Modules()[module] = std::move(resources);
}

// The returned pointer points into the registry and is used after the lock is released.
const ResourceSet* FindModuleResources(HINSTANCE module)
{
    std::lock_guard lock(g_resourcesLock);
    auto it = Modules().find(module);
    return it == Modules().end() ? nullptr : &it->second;
}

LPCDLGTEMPLATEA FindDialogTemplate(HINSTANCE module, int id)
{
    const ResourceSet* resources = FindModuleResources(module);
    if (!resources)
        return nullptr;
    auto it = resources->dialogs.find(id);
    return it == resources->dialogs.end() ? nullptr : &it->second;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    return CallBoundary(HICON(nullptr), [&]() -> HICON {
        if (!IS_INTRESOURCE(name))
            return nullptr;
        UINT_PTR id = reinterpret_cast<UINT_PTR>(name);
        // Without a module, only ids 32512 to 32516 give an icon, and each call builds a new one.
        // A module icon group is copied into a new object. Either way the caller destroys it with
        // DestroyIcon.
        if (!instance)
            return id >= 32512 && id <= 32516 ? NewIcon(SystemIcon(id)) : nullptr;
        const ResourceSet* resources = FindModuleResources(instance);
        if (!resources)
            return nullptr;
        auto it = resources->iconGroups.find(int(id));
        if (it == resources->iconGroups.end() || it->second.empty())
            return nullptr;
        return NewIcon(IconObject{it->second});
    });
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    return CallBoundary(HCURSOR(nullptr), [&]() -> HCURSOR {
        if (instance || !IS_INTRESOURCE(name))
            return nullptr;  // modules carry no cursors here
        UINT_PTR id = reinterpret_cast<UINT_PTR>(name);
        // Each shape object is created once and the same handle is returned on every call.
        static HCURSOR arrow = NewIcon(IconObject{{}, display::CursorShape::Arrow});
        static HCURSOR hand = NewIcon(IconObject{{}, display::CursorShape::Hand});
        static HCURSOR sizeWE = NewIcon(IconObject{{}, display::CursorShape::SizeWE});
        if (id == reinterpret_cast<UINT_PTR>(IDC_SIZEWE))
            return sizeWE;
        if (id == reinterpret_cast<UINT_PTR>(IDC_ARROW))
            return arrow;
        if (id == reinterpret_cast<UINT_PTR>(IDC_HAND))
            return hand;
        return nullptr;
    });
}

HICON CopyIcon(HICON icon)
{
    return CallBoundary(HICON(nullptr), [&]() -> HICON {
        IconObject* object = IconFrom(icon);
        // Copies all images into a new, separately destroyable handle.
        return object ? NewIcon(*object) : nullptr;
    });
}

BOOL DestroyIcon(HICON icon)
{
    IconObject* object = IconFrom(icon);
    if (!object)
        return FALSE;
    {
        std::lock_guard lock(g_resourcesLock);
        // The handle is removed from the set under the lock before deleting, so IconFrom rejects
        // it from then on.
        Icons().erase(object);
    }
    delete object;
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    return DrawIconAt(gdi::DcCairo(dc), icon, x, y, GetSystemMetrics(SM_CXICON)) ? TRUE : FALSE;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    // Any handle is recorded and returned by later calls. The displayed shape changes only for
    // handles that IconFrom recognises.
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    if (IconObject* object = IconFrom(cursor))
        display::Current().SetCursorShape(object->cursor);
    return old;
}

HCURSOR GetCursor()
{
    return g_cursor;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size)
{
    const ResourceSet* resources = FindModuleResources(instance);
    if (!buffer || size <= 0)
        return 0;
    // The buffer is emptied before the lookup, so a missing module or string leaves an empty
    // string.
    buffer[0] = '\0';
    if (!resources)
        return 0;
    auto it = resources->strings.find(id);
    if (it == resources->strings.end())
        return 0;
    // Copies at most size - 1 characters. For example, "Hello" with size 4 gives "Hel" and returns
    // 3.
    int n = std::min<int>(int(it->second.size()), size - 1);
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return n;
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    const ResourceSet* resources = FindModuleResources(instance);
    if (!resources || !IS_INTRESOURCE(name))
        return nullptr;
    auto it = resources->bitmaps.find(int(reinterpret_cast<UINT_PTR>(name)));
    if (it == resources->bitmaps.end())
        return nullptr;
    const BitmapResource& bitmap = it->second;
    // Needs a full 256-entry palette and an index for every pixel, otherwise null.
    if (bitmap.palette.size() < 256 || bitmap.indexes.size() < size_t(bitmap.width) * bitmap.height)
        return nullptr;
    std::vector<std::uint32_t> pixels(bitmap.indexes.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000 | bitmap.palette[bitmap.indexes[i]];
    return gdi::CreateBitmapFromPixels(bitmap.width, bitmap.height, pixels.data());
}

}  // namespace win
