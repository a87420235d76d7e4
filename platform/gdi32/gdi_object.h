// The objects behind font, brush and bitmap handles, and the device context
// behind an HDC. Shared with the window system and the display backends.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <string_view>

#include "platform/gdi32/wingdi.h"

namespace win::gdi {

enum class ObjectKind { Font, Brush, Bitmap };

struct GdiObject {
    ObjectKind kind;
    bool stock = false;
    LOGFONTA font{};                     // Font
    COLORREF color = 0;                  // Brush
    bool hollow = false;                 // Brush: NULL_BRUSH
    cairo_surface_t* surface = nullptr;  // Bitmap, owned
};

// The object behind handle, null when handle is not a live object.
GdiObject* Lookup(HGDIOBJ handle);
HGDIOBJ Register(GdiObject* object);
void Unregister(GdiObject* object);

// A bitmap from pixels 0xAARRGGBB, rows top down.
HBITMAP CreateBitmapFromPixels(int width, int height, const std::uint32_t* pixels);
cairo_surface_t* BitmapSurface(HBITMAP bitmap);

// A device context drawing on cr (borrowed; it must outlive the context).
HDC CreateCairoDC(cairo_t* cr);
// A device context that draws nowhere and serves for measuring.
HDC CreateMeasuringDC();
void DeleteDC(HDC dc);
cairo_t* DcCairo(HDC dc);
HFONT DcFont(HDC dc);

// The pango description of font (caller frees), null font meaning the GUI font.
PangoFontDescription* DescribeFont(HFONT font);
// Height of a line of font, in pixels.
int FontLineHeight(HFONT font);

// The screen's dots per inch, 96 unless the desktop says otherwise; a size
// given in pixels at 96 dpi, and one given in points, in pixels at it.
int ScreenDpi();
int ScaleForDpi(int pixelsAt96);
int PointsToPixels(int points);
SIZE MeasureText(HFONT font, std::string_view text);

void SetSourceColor(cairo_t* cr, COLORREF color);
void FillBox(cairo_t* cr, int x, int y, int width, int height, COLORREF color);

// The classic grey 3D palette behind GetSysColor.
COLORREF ClassicColor(int index);

// A pango layout of text in font for cr; with prefix, "&x" underlines x and
// "&&" shows one "&". Caller releases it with g_object_unref.
PangoLayout* MakeLayout(cairo_t* cr, HFONT font, std::string_view text, bool prefix);

}  // namespace win::gdi
