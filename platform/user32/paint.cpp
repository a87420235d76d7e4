// Painting: the classic frame of top-level windows, client areas through
// WM_PAINT, and device contexts for windows.
#include <algorithm>
#include <unordered_map>

#include "platform/base/call_boundary.h"
#include "platform/display/display.h"
#include "platform/gdi32/gdi_object.h"
#include "platform/user32/internal.h"
#include "platform/user32/queue.h"

namespace win::user {
namespace {

// The cairo context that each window being painted draws on, its client
// origin already set.
thread_local std::unordered_map<HWND, cairo_t*> t_paintTargets;

COLORREF Sys(int index)
{
    return GetSysColor(index);
}

// Fills the bar with a left-to-right gradient between the caption colour pair for the active
// state. It then draws the small icon, the close button and the bold title, which is clipped
// between them.
void DrawCaption(HDC dc, Window& window, RECT bar, bool active)
{
    cairo_t* cr = gdi::DcCairo(dc);
    COLORREF from = Sys(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    COLORREF to = Sys(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
    // The gradient runs horizontally only; both y coordinates are 0.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(bar.left, 0, bar.right, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 0, GetRValue(from) / 255.0, GetGValue(from) / 255.0,
                                     GetBValue(from) / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, GetRValue(to) / 255.0, GetGValue(to) / 255.0, GetBValue(to) / 255.0);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);

    int textLeft = bar.left + 3;
    // The small icon is preferred and the big one is the fallback. Either is shown only when the
    // window has WS_SYSMENU.
    HICON icon = window.iconSmall ? window.iconSmall : window.iconBig;
    int small = GetSystemMetrics(SM_CXSMICON);
    if ((window.style & WS_SYSMENU) && icon) {
        DrawIconAt(cr, icon, bar.left + 1, bar.top + 1, small);
        textLeft = bar.left + small + 4;
    }
    int closeRight = bar.right - 2;
    if (window.style & WS_SYSMENU) {
        // The close box is a 16-pixel, DPI-scaled square at the right end. The title text then
        // stops 2 pixels left of it.
        RECT box{closeRight - gdi::ScaleForDpi(16), bar.top + 2, closeRight, bar.top + gdi::ScaleForDpi(16)};
        // A window without a system menu counts as closable. Otherwise the glyph follows whether
        // SC_CLOSE is greyed.
        bool closable = !window.systemMenu || !(GetMenuState(window.systemMenu, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED);
        DrawFrameButton(dc, box, false);
        DrawCloseGlyph(dc, box, closable);
        closeRight = box.left - 2;
    }
    LOGFONTA lf{};
    // A negative height asks for character height, here 8 points converted to pixels.
    lf.lfHeight = -gdi::PointsToPixels(8);
    lf.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, bold);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Sys(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    RECT textBox{textLeft, bar.top, closeRight, bar.bottom};
    DrawTextA(dc, window.text.c_str(), -1, &textBox, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(bold);
}

// Draws the frame of window into dc, whose origin is the window's corner.
void DrawFrame(HDC dc, Window& window, bool active)
{
    RECT box{0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top};
    RECT insets = FrameInsets(window.style, window.exStyle);
    // Thick frames of non-child windows get a raised edge. DrawEdge with BF_ADJUST has already
    // shrunk box inside that edge; the area inside is filled with the face colour, and box then
    // steps in one more pixel.
    if (insets.left >= 3 && !(window.style & WS_CHILD)) {
        DrawEdge(dc, &box, EDGE_RAISED, BF_RECT | BF_ADJUST);
        RECT inner = box;
        InflateRect(&inner, -1, -1);
        FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
        box = inner;
    } else if (window.style & WS_BORDER) {
        // A thin border fills the whole box with the frame colour and steps in one pixel. What is
        // drawn afterwards covers the inside.
        gdi::FillBox(gdi::DcCairo(dc), 0, 0, box.right, box.bottom, Sys(COLOR_WINDOWFRAME));
        InflateRect(&box, -1, -1);
    }
    if (window.exStyle & WS_EX_CLIENTEDGE)
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    if (window.exStyle & WS_EX_STATICEDGE)
        DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    // Both bits of WS_CAPTION must be set; WS_BORDER or WS_DLGFRAME alone draws no bar.
    if ((window.style & WS_CAPTION) == WS_CAPTION) {
        RECT bar{box.left, box.top, box.right, box.top + CaptionHeight()};
        DrawCaption(dc, window, bar, active);
    }
}

// Paints one window and then its children recursively. x and y place the window within the current
// cairo origin, which is the parent's client origin for children. Each level's translations and
// clips are undone by the cairo_save/cairo_restore pair.
void PaintWindow(HWND hwnd, cairo_t* cr, int x, int y)
{
    Window* window = Find(hwnd);
    if (!window || !(window->style & WS_VISIBLE))
        return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    int width = window->rect.right - window->rect.left, height = window->rect.bottom - window->rect.top;
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    HDC frameDc = gdi::CreateCairoDC(cr);
    // The frame is drawn active only when this thread's active window is the window's top-level.
    DrawFrame(frameDc, *window, QueueOfThisThread()->active == TopLevelOf(hwnd));
    gdi::DeleteDC(frameDc);

    RECT insets = FrameInsets(window->style, window->exStyle);
    RECT client;
    GetClientRect(hwnd, &client);
    // Moves the origin to the client corner and clips to the client, so that the WM_PAINT handler
    // draws at 0,0 inside it.
    cairo_translate(cr, insets.left, insets.top);
    cairo_rectangle(cr, 0, 0, client.right, client.bottom);
    cairo_clip(cr);
    // BeginPaint and GetDC look the window up here during WM_PAINT to draw into cr. The entry is
    // removed afterwards, so later calls get a measuring DC instead.
    t_paintTargets[hwnd] = cr;
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    t_paintTargets.erase(hwnd);
    // The WM_PAINT handler may have destroyed the window, so the earlier pointer is looked up
    // again before use.
    if (!(window = Find(hwnd))) {
        cairo_restore(cr);
        return;
    }
    if (!(window->style & WS_MINIMIZE)) {
        // The child list is copied because painting a child can change the parent's list.
        std::vector<HWND> children = window->children;
        for (HWND child : children)
            if (Window* c = Find(child))
                PaintWindow(child, cr, c->rect.left, c->rect.top);
    }
    cairo_restore(cr);
}

}  // namespace

void PaintTopLevel(HWND top, cairo_t* cr)
{
    Window* window = Find(top);
    if (!window)
        return;
    bool visible = window->style & WS_VISIBLE;
    // Marks the window visible for the duration of the paint, because PaintWindow skips windows
    // without WS_VISIBLE. The flag is cleared again afterwards if it was not set before.
    window->style |= WS_VISIBLE;  // a hidden window still renders when asked to
    PaintWindow(top, cr, 0, 0);
    if ((window = Find(top)) && !visible)
        window->style &= ~WS_VISIBLE;
}

void DrawFrameButton(HDC dc, RECT rect, bool pressed)
{
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    // A pressed button gets an outer frame-coloured ring, then a shadow ring, then the face. A
    // raised button gets only a raised edge.
    if (pressed) {
        gdi::FillBox(gdi::DcCairo(dc), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     Sys(COLOR_WINDOWFRAME));
        InflateRect(&rect, -1, -1);
        gdi::FillBox(gdi::DcCairo(dc), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     Sys(COLOR_BTNSHADOW));
        InflateRect(&rect, -1, -1);
        FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        DrawEdge(dc, &rect, EDGE_RAISED, BF_RECT);
    }
}

void DrawCloseGlyph(HDC dc, RECT rect, bool enabled)
{
    cairo_t* cr = gdi::DcCairo(dc);
    int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    COLORREF color = enabled ? Sys(COLOR_BTNTEXT) : Sys(COLOR_GRAYTEXT);
    int reach = gdi::ScaleForDpi(3), thick = gdi::ScaleForDpi(2);
    // Draws the two diagonals of the X as a run of small boxes. For example, with reach 3 and
    // thick 2, each diagonal gets 7 boxes of 2 by 1 pixels.
    for (int i = -reach; i <= reach; ++i) {
        gdi::FillBox(cr, cx + i - thick / 2, cy + i - 1, thick, thick / 2, color);
        gdi::FillBox(cr, cx + i - thick / 2, cy - i - 1, thick, thick / 2, color);
    }
}

// The window's WM_GETFONT font, or the stock GUI font when it reports none.
HFONT DialogFont(HWND hwnd)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace win::user

namespace win {

using namespace user;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    Window* window = Find(hwnd);
    if (!window || !paint)
        return nullptr;
    auto target = t_paintTargets.find(hwnd);
    // Outside PaintWindow's WM_PAINT call, there is no registered target and drawing goes to a
    // measuring DC.
    HDC dc = target != t_paintTargets.end() ? gdi::CreateCairoDC(target->second) : gdi::CreateMeasuringDC();
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    // rcPaint is always the whole client area.
    GetClientRect(hwnd, &paint->rcPaint);
    UINT erase = (window->style & WS_MINIMIZE) ? WM_ICONERASEBKGND : WM_ERASEBKGND;
    // The erase message is sent during BeginPaint; minimised windows get WM_ICONERASEBKGND
    // instead. fErase is TRUE only when the handler returned 0, meaning it left the background
    // unerased.
    paint->fErase = SendMessageA(hwnd, erase, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

// Only deletes the DC that BeginPaint created; the window argument is not used.
BOOL EndPaint(HWND, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    gdi::DeleteDC(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd)
{
    return CallBoundary(HDC(nullptr), [&]() -> HDC {
        // A null hwnd is accepted. A handle that is not a window gives null.
        if (hwnd && !IsWindow(hwnd))
            return nullptr;
        auto target = t_paintTargets.find(hwnd);
        return target != t_paintTargets.end() ? gdi::CreateCairoDC(target->second) : gdi::CreateMeasuringDC();
    });
}

int ReleaseDC(HWND, HDC dc)
{
    if (!dc)
        return 0;
    gdi::DeleteDC(dc);
    return 1;
}

// A dotted rectangle in the text colour, the focus mark of controls.
BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
    cairo_t* cr = gdi::DcCairo(dc);
    if (!cr || !rect)
        return FALSE;
    cairo_save(cr);
    gdi::SetSourceColor(cr, GetSysColor(COLOR_BTNTEXT));
    double dash = 1;
    // Dashes of one unit on and one unit off.
    cairo_set_dash(cr, &dash, 1, 0);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset makes the 1-pixel stroke cover whole pixels instead of blending across
    // two.
    cairo_rectangle(cr, rect->left + 0.5, rect->top + 0.5, rect->right - rect->left - 1, rect->bottom - rect->top - 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    return TRUE;
}

// The rectangle and erase flag are ignored; the whole top-level window is invalidated. From a
// thread that does not own the window, hwnd itself is passed instead of its top-level.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL)
{
    auto window = FindShared(hwnd);
    if (!window)
        return FALSE;
    HWND top = OnOwnThread(*window) ? TopLevelOf(hwnd) : hwnd;
    if (top && IsWindowVisible(top))
        display::Current().Invalidate(top);
    return TRUE;
}

}  // namespace win
