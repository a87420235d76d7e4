// Device contexts over cairo: selected objects, colours, fills and edges.
#include "platform/gdi32/gdi_object.h"

namespace win::gdi {
namespace {

// The state behind an HDC. A new context starts with the stock system font and white brush, and
// black text on a white, opaque background.
struct DeviceContext {
    cairo_t* cr = nullptr;
    // Only a non-null value here tells DeleteDC that cr is owned and must be destroyed.
    cairo_surface_t* ownSurface = nullptr;  // measuring contexts only
    HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    HBRUSH brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
};

// An HDC is the DeviceContext pointer itself and nothing checks it, so only handles from
// CreateCairoDC or CreateMeasuringDC may be passed.
DeviceContext* Context(HDC dc)
{
    return reinterpret_cast<DeviceContext*>(dc);
}

}  // namespace

HDC CreateCairoDC(cairo_t* cr)
{
    auto* context = new DeviceContext;
    context->cr = cr;
    return reinterpret_cast<HDC>(context);
}

HDC CreateMeasuringDC()
{
    auto* context = new DeviceContext;
    context->ownSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    context->cr = cairo_create(context->ownSurface);
    return reinterpret_cast<HDC>(context);
}

void DeleteDC(HDC dc)
{
    DeviceContext* context = Context(dc);
    if (!context)
        return;
    if (context->ownSurface) {
        // The cr goes before the surface it targets. A borrowed cr from CreateCairoDC is left to
        // its owner.
        cairo_destroy(context->cr);
        cairo_surface_destroy(context->ownSurface);
    }
    delete context;
}

cairo_t* DcCairo(HDC dc)
{
    return dc ? Context(dc)->cr : nullptr;
}
HFONT DcFont(HDC dc)
{
    return dc ? Context(dc)->font : nullptr;
}

}  // namespace win::gdi

namespace win {

using gdi::Context;

// Only fonts and brushes are swapped into the context. A bitmap handle passes the lookup but
// changes nothing and returns null, as do a null dc and an unregistered handle.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle)
{
    gdi::GdiObject* object = gdi::Lookup(handle);
    if (!dc || !object)
        return nullptr;
    HGDIOBJ previous = nullptr;
    if (object->kind == gdi::ObjectKind::Font) {
        previous = Context(dc)->font;
        Context(dc)->font = static_cast<HFONT>(handle);
    } else if (object->kind == gdi::ObjectKind::Brush) {
        previous = Context(dc)->brush;
        Context(dc)->brush = static_cast<HBRUSH>(handle);
    }
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    // RGB fills only the low 24 bits, so 0xFFFFFFFF can never be a real previous colour.
    if (!dc)
        return 0xFFFFFFFF;
    COLORREF previous = Context(dc)->textColor;
    Context(dc)->textColor = color;
    return previous;
}

COLORREF GetTextColor(HDC dc)
{
    return dc ? Context(dc)->textColor : 0;
}

int SetBkMode(HDC dc, int mode)
{
    // Any mode other than these two leaves the context unchanged and returns 0.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int previous = Context(dc)->bkMode;
    Context(dc)->bkMode = mode;
    return previous;
}

int GetBkMode(HDC dc)
{
    return dc ? Context(dc)->bkMode : 0;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    if (!dc)
        return 0xFFFFFFFF;
    COLORREF previous = Context(dc)->bkColor;
    Context(dc)->bkColor = color;
    return previous;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    gdi::GdiObject* object = gdi::Lookup(brush);
    if (!dc || !rect || !object || object->kind != gdi::ObjectKind::Brush)
        return 0;
    // A hollow brush draws nothing but still reports success.
    if (!object->hollow)
        gdi::FillBox(Context(dc)->cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                     object->color);
    return 1;
}

BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags)
{
    if (!dc || !rect)
        return FALSE;
    // Each ring call draws a one-pixel line on each side named in flags, then shrinks rect by one
    // on those sides, so the inner ring lands inside the outer one. With EDGE_SUNKEN and BF_RECT
    // on (0,0,10,10), the outer ring is button shadow top-left and highlight bottom-right. The
    // inner ring is dark shadow and light, and the rectangle ends as (2,2,8,8).
    cairo_t* cr = Context(dc)->cr;
    // One ring per border: top-left colour and bottom-right colour.
    auto ring = [&](COLORREF topLeft, COLORREF bottomRight) {
        int w = rect->right - rect->left, h = rect->bottom - rect->top;
        if (flags & BF_TOP)
            gdi::FillBox(cr, rect->left, rect->top, w, 1, topLeft);
        if (flags & BF_LEFT)
            gdi::FillBox(cr, rect->left, rect->top, 1, h, topLeft);
        if (flags & BF_BOTTOM)
            gdi::FillBox(cr, rect->left, rect->bottom - 1, w, 1, bottomRight);
        if (flags & BF_RIGHT)
            gdi::FillBox(cr, rect->right - 1, rect->top, 1, h, bottomRight);
        if (flags & BF_LEFT)
            ++rect->left;
        if (flags & BF_TOP)
            ++rect->top;
        if (flags & BF_RIGHT)
            --rect->right;
        if (flags & BF_BOTTOM)
            --rect->bottom;
    };
    RECT original = *rect;
    using gdi::ClassicColor;
    if (edge & BDR_RAISEDOUTER)
        ring(ClassicColor(22), ClassicColor(21));
    else if (edge & BDR_SUNKENOUTER)
        ring(ClassicColor(16), ClassicColor(20));
    if (edge & BDR_RAISEDINNER)
        ring(ClassicColor(20), ClassicColor(16));
    else if (edge & BDR_SUNKENINNER)
        ring(ClassicColor(21), ClassicColor(22));
    // Without BF_ADJUST the caller gets its rectangle back. With it, rect keeps the area inside
    // the drawn borders.
    if (!(flags & BF_ADJUST))
        *rect = original;
    return TRUE;
}

}  // namespace win
